#include "app/settings/views/settings_section_view.h"

#include <QHBoxLayout>

#include "app/settings/views/about_settings_view.h"
#include "app/settings/views/apps_settings_view.h"
#include "app/settings/views/browsers_settings_view.h"
#include "app/settings/views/general_settings_view.h"
#include "app/settings/views/presets_settings_view.h"
#include "design/tokens.h"

namespace vandrel {

QWidget* makeSettingsPage(SettingsTab tab, const SettingsPageModels& models) {
    switch (tab) {
        case SettingsTab::general: return new GeneralSettingsView(models.model);
        case SettingsTab::browsers: return new BrowsersSettingsView(models.model, models.refreshBrowsers);
        case SettingsTab::apps: return new AppsSettingsView(models.model, models.reindexApps);
        case SettingsTab::presets: return new PresetsSettingsView(models.presets);
        case SettingsTab::about: return new AboutSettingsView(models.model, models.supportDomain);
    }
    return new QWidget;
}

SettingsSectionView::SettingsSectionView(SettingsTab tab, const SettingsPageModels& models, QWidget* parent)
    : QScrollArea(parent), models_(models) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);  // no Tab stop of its own between the sidebar and the page's controls
    // The window's own background shows through.
    viewport()->setAutoFillBackground(false);
    setTab(tab);
}

void SettingsSectionView::setTab(SettingsTab tab) {
    auto* column = new QWidget;
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    page_ = makeSettingsPage(tab, models_);
    page_->setObjectName(QStringLiteral("settingsPage"));
    page_->setParent(column);
    page_->setMaximumWidth(maximumPageWidth);
    page_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The page takes all the width up to its limit; what is left goes to both sides alike.
    layout->addStretch(1);
    layout->addWidget(page_, 1000);
    layout->addStretch(1);
    setWidget(column);                     // deletes the previous page
    column->setAutoFillBackground(false);  // setWidget turns it on; the window's background shows
}

}  // namespace vandrel
