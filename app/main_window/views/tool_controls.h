#pragma once

// The settings column of a batch tool's screen, a view over the tool's batch with no state of its
// own.

#include <QWidget>

#include "app/state/navigation.h"
#include "tools/tool_batch.h"

class QLabel;
class QVBoxLayout;

namespace vandrel {

// The settings column of a batch tool's screen: labelled rows over the
// batch's settings for that tool. There is no local copy and no Apply: every
// edit writes a whole settings value into the batch at once, and every change
// of the batch's job (from here or elsewhere) is shown again at once. Rows
// that depend on a setting appear and disappear with it.
//
// Every control carries an object name (its setting's name) for tests and a
// title for assistive technology; the row captions are hidden from it.
class ToolControls : public QWidget {
public:
    static constexpr int labelWidth = 92;
    static constexpr int labelSpacing = 12;
    static constexpr int problemIndent = labelWidth + labelSpacing;

    ToolControls(Tool tool, ToolBatch& batch, QWidget* parent = nullptr);
    ~ToolControls() override;

    // The captions of the rows now shown, top to bottom.
    QStringList visibleRows() const;
    // The problem line's text; empty while it is hidden.
    QString problemText() const;
    QLabel* problemLabel() const { return problem_; }

private:
    struct Controls;

    QWidget* addRow(const QString& caption, const QList<QWidget*>& controls);
    QWidget* makeProblemLine();
    void addCleanUpRow(bool offersLocation, const QString& metadataTitle, bool offersMetadata);
    void buildConvert();
    void buildCompress();
    void buildResize();
    // A number field bound to one member of the resize settings.
    template <class Field, class Value>
    Field* resizeField(Field* box, const QString& title, const char* name, Value ResizeSettings::*member);
    QWidget* idPhotoMenu(const char* name);
    void buildPDF();
    void buildZip();
    void refresh();

    Tool tool_;
    ToolBatch& batch_;
    QVBoxLayout* column_;
    QLabel* problem_ = nullptr;
    std::unique_ptr<Controls> controls_;
    std::vector<std::function<void()>> refreshers_;
    Subscription observer_;
};

}  // namespace vandrel
