#include "app/main_window/views/main_window_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "design/widgets/symbol_icon.h"
#include "app/main_window/views/workbench_view.h"
#include "design/widgets/widget_support.h"
#include "design/design_color.h"
#include "design/display_following.h"
#include "design/tokens.h"
#include "app/main_window/views/main_window_view_texts.h"

namespace vandrel {

namespace {

// Where a page keeps its own horizontal size policy while another page is shown.
constexpr const char* ownHorizontalPolicy = "ownHorizontalPolicy";

constexpr int sectionRole = Qt::UserRole + 1;

std::string_view symbolOf(const MainSection& section) {
    if (const Tool* tool = std::get_if<Tool>(&section.value)) return symbol(*tool);
    switch (std::get<SettingsTab>(section.value)) {
        case SettingsTab::general: return "gearshape";
        case SettingsTab::browsers: return "globe";
        case SettingsTab::apps: return "macwindow";
        case SettingsTab::presets: return "star";
        case SettingsTab::about: return "info.circle";
    }
    return {};
}

// A tool's page until its screen is given: its title, centred.
QWidget* placeholderPage(const QString& title) {
    auto* page = new QWidget;
    page->setObjectName("toolPlaceholder");
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(title);
    label->setFont(uiFont(TypeSize::title, QFont::DemiBold));
    layout->addWidget(label, 0, Qt::AlignCenter);
    return page;
}

}  // namespace

const std::vector<MainSection>& MainWindowView::sections() {
    static const std::vector<MainSection> all = [] {
        std::vector<MainSection> list;
        for (Tool tool : allTools) list.push_back(MainSection::tool(tool));
        for (SettingsTab tab : allSettingsTabs) list.push_back(MainSection::settings(tab));
        return list;
    }();
    return all;
}

MainWindowView::MainWindowView(MainWindowModel& model, Pages pages, QWidget* parent)
    : QWidget(parent), model_(model), pages_(std::move(pages)) {
    setObjectName("mainWindowView");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName("splitter");
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    layout->addWidget(splitter_);

    buildSidebar();
    splitter_->addWidget(sidebar_);

    auto* detail = new QWidget;
    detail->setObjectName("detail");
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    stack_ = new QStackedWidget;
    column->addWidget(stack_, 1);
    splitter_->addWidget(detail);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({sidebarIdeal, 10000});

    // At once: the page changes inside the sidebar's own selection change, before the keyboard
    // acts on the window again. Changed a turn later, the focus that comes back from a tool page's
    // file chooser was seen to land away from the control it left.
    binding_.emplace(
        model_, this, [this] { refresh(); }, BindingTiming::atOnce);
    refresh();
}

MainWindowView::~MainWindowView() = default;

void MainWindowView::buildSidebar() {
    sidebar_ = new QListWidget;
    sidebar_->setObjectName("sidebar");
    sidebar_->setAccessibleName(mainWindowViewTexts::sidebar());
    sidebar_->setMinimumWidth(sidebarMinimum);
    sidebar_->setMaximumWidth(sidebarMaximum);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setIconSize(QSize(16, 16));
    sidebar_->setFont(uiFont(TypeSize::body));
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows inset from the edges, each with a rounded selection.
    sidebar_->setStyleSheet(
        "QListWidget#sidebar { border: none; padding-top: 6px; }"
        "QListWidget#sidebar::item { margin: 1px 8px; padding-left: 6px; border-radius: 6px; }"
        "QListWidget#sidebar::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
    QPalette palette = sidebar_->palette();
    palette.setColor(QPalette::Base, DesignColor::quinaryFill().resolve(palette));
    sidebar_->setPalette(palette);

    // The symbols are marks on the sidebar's own ground, its faint fill over the window; a dark
    // desktop palette can have a highlight too dim there.
    const QColor ground = composited(palette.color(QPalette::Base), palette.color(QPalette::Window));
    const QColor ink = withContrast(DesignColor::accent().resolve(palette), ground, markContrast);
    const QColor onSelection = palette.color(QPalette::HighlightedText);
    auto addHeader = [this, &palette](const QString& text) {
        auto* header = new QListWidgetItem(text, sidebar_);
        // Neither selectable nor reachable by the arrow keys: a header only names its rows.
        header->setFlags(Qt::NoItemFlags);
        header->setFont(uiFont(TypeSize::tag, QFont::DemiBold));
        header->setForeground(DesignColor::secondary().resolve(palette));
        header->setSizeHint(QSize(0, 30));
        header->setData(Qt::AccessibleTextRole, text);
    };
    addHeader(mainWindowViewTexts::tools());
    for (const MainSection& section : sections()) {
        if (section == MainSection::settings(SettingsTab::general)) addHeader(mainWindowViewTexts::settings());
        const bool isTool = std::holds_alternative<Tool>(section.value);
        auto* row = new QListWidgetItem(symbolIcon(symbolOf(section), ink, onSelection, 16), qstr(section.title()),
                                        sidebar_);
        row->setData(sectionRole, static_cast<int>(&section - sections().data()));
        row->setData(Qt::AccessibleDescriptionRole,
                     isTool ? mainWindowViewTexts::tool() : mainWindowViewTexts::settings());
        row->setSizeHint(QSize(0, 28));
    }
    connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] { sidebarSelectionChanged(); });
}

QWidget* MainWindowView::buildToolbar() {
    auto* toolbar = new QWidget;
    toolbar->setObjectName("toolbar");
    toolbar->setFixedHeight(48);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(Spacing::cardHorizontal, 0, Spacing::padding, 0);
    row->setSpacing(Spacing::inlineItems);

    title_ = new QLabel;
    title_->setObjectName("pageTitle");
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(uiFont(TypeSize::heading, QFont::DemiBold));
    row->addWidget(title_);
    row->addStretch(1);

    presetsSlot_ = new QWidget;
    presetsSlot_->setObjectName("presetsSlot");
    auto* slot = new QHBoxLayout(presetsSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    row->addWidget(presetsSlot_);

    addFiles_ = new QToolButton;
    addFiles_->setObjectName("addFiles");
    addFiles_->setText(mainWindowViewTexts::addFilesButton());
    addFiles_->setAccessibleName(mainWindowViewTexts::addFilesName());
    addFiles_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QColor ink = DesignColor::primary().resolve(palette());
    addFiles_->setIcon(symbolIcon("plus", ink, ink, 16));
    addFiles_->setIconSize(QSize(16, 16));
    addFiles_->setMinimumHeight(28);
    connect(addFiles_, &QToolButton::clicked, this, [this] { model_.addFiles(); });
    row->addWidget(addFiles_);
    return toolbar;
}

QWidget* MainWindowView::makePage(const MainSection& section) {
    if (const Tool* tool = std::get_if<Tool>(&section.value)) {
        if (*tool == Tool::fixFiles) return followingDisplayPreferences(new WorkbenchView(model_.workbench()));
        if (pages_.toolScreen) {
            if (QWidget* screen = pages_.toolScreen(*tool)) return screen;
        }
        return placeholderPage(qstr(title(*tool)));
    }
    if (pages_.settingsPage) {
        if (QWidget* settings = pages_.settingsPage(std::get<SettingsTab>(section.value))) return settings;
    }
    auto* empty = new QWidget;
    empty->setObjectName("emptySettingsPage");
    return empty;
}

QWidget* MainWindowView::page(const MainSection& section) {
    if (const auto found = made_.find(section); found != made_.end()) return found->second;
    QWidget* made = makePage(section);
    made->setProperty(ownHorizontalPolicy, static_cast<int>(made->sizePolicy().horizontalPolicy()));
    stack_->addWidget(made);
    made_.emplace(section, made);
    return made;
}

QWidget* MainWindowView::currentPage() const { return stack_->currentWidget(); }

QWidget* MainWindowView::presetsMenu() const {
    return presetsMenu_ && !presetsSlot_->isHidden() ? presetsMenu_ : nullptr;
}

QStringList MainWindowView::toolbarItems() const {
    QStringList items;
    if (presetsMenu()) items << "presetsMenu";
    if (!addFiles_->isHidden()) items << addFiles_->objectName();
    return items;
}

std::optional<MainSection> MainWindowView::selectedRow() const {
    const QList<QListWidgetItem*> selected = sidebar_->selectedItems();
    if (selected.size() != 1) return std::nullopt;
    const QVariant index = selected.front()->data(sectionRole);
    if (!index.isValid()) return std::nullopt;
    return sections().at(static_cast<std::size_t>(index.toInt()));
}

void MainWindowView::sidebarSelectionChanged() {
    // The user never clears the selection: a Ctrl-click on the selected row,
    // a click on empty space or on a header puts the model's row back.
    if (const std::optional<MainSection> chosen = selectedRow()) {
        model_.setSelection(*chosen);
    }
    showSelectionInSidebar();
}

void MainWindowView::showSelectionInSidebar() {
    const QSignalBlocker blocker(sidebar_);
    const auto& all = sections();
    const auto at = std::find(all.begin(), all.end(), model_.selection());
    const int wanted = static_cast<int>(at - all.begin());
    for (int row = 0; row < sidebar_->count(); ++row) {
        QListWidgetItem* item = sidebar_->item(row);
        const QVariant index = item->data(sectionRole);
        const bool isWanted = index.isValid() && index.toInt() == wanted;
        if (isWanted) sidebar_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
    sidebar_->viewport()->update();
}

void MainWindowView::refresh() {
    const MainSection& selection = model_.selection();
    QWidget* shown = page(selection);
    // Only the page shown sets the window's least width: a wide page left behind would otherwise
    // keep a scroll bar on every page after it.
    for (int index = 0; index < stack_->count(); ++index) {
        QWidget* each = stack_->widget(index);
        const auto own = static_cast<QSizePolicy::Policy>(each->property(ownHorizontalPolicy).toInt());
        each->setSizePolicy(each == shown ? own : QSizePolicy::Ignored, each->sizePolicy().verticalPolicy());
    }
    stack_->setCurrentWidget(shown);
    showSelectionInSidebar();

    const QString heading = qstr(selection.title());
    title_->setText(heading);
    // A screen reader names the page area as the focus enters it from the toolbar.
    stack_->setAccessibleName(heading);
    if (window() != this) window()->setWindowTitle(mainWindowViewTexts::windowTitle(heading));

    const bool onFixFiles = selection == MainSection::tool(Tool::fixFiles);
    if (onFixFiles && !presetsMenu_ && pages_.presetsMenu) {
        MainWindowModel* model = &model_;
        presetsMenu_ = pages_.presetsMenu(model_.workbench(), [model] {
            model->setSelection(MainSection::settings(SettingsTab::presets));
        });
        if (presetsMenu_) {
            presetsMenu_->setObjectName("presetsMenu");
            // Buttons on one row stand as high as each other.
            presetsMenu_->setMinimumHeight(addFiles_->minimumHeight());
            presetsSlot_->layout()->addWidget(presetsMenu_);
            // Read before Add Files, beside which it sits; made later, it would come last.
            placeInTabOrderBefore({presetsMenu_}, addFiles_);
        }
    }
    presetsSlot_->setVisible(onFixFiles && presetsMenu_);
    const bool onTool = std::holds_alternative<Tool>(selection.value);
    addFiles_->setVisible(onTool);
    addFiles_->setToolTip(plainToolTip(mainWindowViewTexts::addFilesTip(heading)));
}

void MainWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() != this) window()->setWindowTitle(mainWindowViewTexts::windowTitle(qstr(model_.selection().title())));
}

void MainWindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), DesignColor::windowBackground().resolve(palette()));
}

}  // namespace vandrel
