#pragma once

// Small pieces the welcome window's views share: refreshing from their models, texts in their
// Linux wording, secondary and note labels, and the fade from one step to the next.

#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "platform/texts/texts.h"

class QLabel;

namespace vandrel {

// Keeps a welcome-window view in step with the models it reads: every announcement marks it
// dirty, and one refresh runs on the next turn of the event loop. The trigger may outlive the
// view (models call copies of their observer lists); it then does nothing.
class DeferredRefresh {
public:
    DeferredRefresh(QWidget* view, std::function<void()> refresh);
    std::function<void()> trigger() const;

private:
    struct State {
        QPointer<QWidget> view;
        std::function<void()> refresh;
        bool pending = false;
    };
    std::shared_ptr<State> state_;
};

// A user text in its Linux wording.
QString linuxText(texts::PlatformText text);

// A wrapping label of plain text in the secondary colour.
QLabel* secondaryLabel(const QString& text, double pixels, QWidget* parent = nullptr);

// A label with an information symbol before a wrapping line of secondary text.
class NoteLabel final : public QWidget {
public:
    NoteLabel(const QString& text, std::string symbol, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QLabel* label_;
};

// The old look of `target` fades out over it (shrinking towards `endScale` about its centre)
// while the new content underneath is already live, even children added after the call.
// Returns at once; nothing when animations are off.
void crossFade(QWidget* target, double seconds, double endScale = 1.0);

}  // namespace vandrel
