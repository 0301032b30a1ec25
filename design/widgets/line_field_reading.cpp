/*
 * Wraps Qt's accessible interface of a line edit so that its text attributes are reported as one
 * run. readLineFieldsWhole installs a factory; when Qt looks for a QLineEdit's interface, the
 * factory asks Qt again for the usual one and returns a LineFieldAccessible around it. The wrapper
 * passes calls on to that interface and differs in two places: interface_cast, which offers the
 * wrapper as the text interface, and attributes, which widens an empty run.
 */
#include "design/widgets/line_field_reading.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>

namespace vandrel {
namespace {

// Qt's own reading of the field, with its text in one run of attributes.
class LineFieldAccessible final : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    // Qt's interface is registered in the accessibility cache, so it is kept by its id and deleted
    // through it; a plain delete would leave the cache a dangling entry.
    explicit LineFieldAccessible(QAccessibleInterface* qts) : qts_(qts), qtsId_(QAccessible::uniqueId(qts)) {}
    ~LineFieldAccessible() override { QAccessible::deleteAccessibleInterface(qtsId_); }

    bool isValid() const override { return qts_->isValid(); }
    QObject* object() const override { return qts_->object(); }
    QWindow* window() const override { return qts_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        return qts_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return qts_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return qts_->childAt(x, y); }
    QAccessibleInterface* parent() const override { return qts_->parent(); }
    QAccessibleInterface* child(int index) const override { return qts_->child(index); }
    int childCount() const override { return qts_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return qts_->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return qts_->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { qts_->setText(t, text); }
    QRect rect() const override { return qts_->rect(); }
    QAccessible::Role role() const override { return qts_->role(); }
    QAccessible::State state() const override { return qts_->state(); }
    QColor foregroundColor() const override { return qts_->foregroundColor(); }
    QColor backgroundColor() const override { return qts_->backgroundColor(); }
    // Without this case a client would get Qt's own text interface and never reach attributes()
    // below. The cast matters because the result is a void pointer: it must point at the text
    // interface's part of this object, not at its start.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return qts_->interface_cast(type);
    }

    void selection(int index, int* start, int* end) const override { text()->selection(index, start, end); }
    int selectionCount() const override { return text()->selectionCount(); }
    void addSelection(int start, int end) override { text()->addSelection(start, end); }
    void removeSelection(int index) override { text()->removeSelection(index); }
    void setSelection(int index, int start, int end) override { text()->setSelection(index, start, end); }
    int cursorPosition() const override { return text()->cursorPosition(); }
    void setCursorPosition(int position) override { text()->setCursorPosition(position); }
    QString text(int start, int end) const override { return text()->text(start, end); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        return text()->textBeforeOffset(offset, boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        return text()->textAfterOffset(offset, boundary, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        return text()->textAtOffset(offset, boundary, start, end);
    }
    int characterCount() const override { return text()->characterCount(); }
    QRect characterRect(int offset) const override { return text()->characterRect(offset); }
    int offsetAtPoint(const QPoint& point) const override { return text()->offsetAtPoint(point); }
    void scrollToSubstring(int start, int end) override { text()->scrollToSubstring(start, end); }
    // Qt gives each character a run of its own with no character in it; a reader that joins the
    // runs into the line loses the last character. The field looks the same throughout: one run.
    QString attributes(int offset, int* start, int* end) const override {
        const QString attributes = text()->attributes(offset, start, end);
        // With 5 characters, an empty run at offset 2 becomes 0 to 5. A run that has a length
        // stays as Qt gave it, and so does the empty run of an empty field. Both pointers are read
        // back here, so neither may be null.
        if (*start == *end && characterCount() > 0) {
            *start = 0;
            *end = characterCount();
        }
        return attributes;
    }

private:
    // Used without a null check by the text methods above; lineFieldFactory wraps only an
    // interface that has a text interface.
    QAccessibleTextInterface* text() const { return qts_->textInterface(); }

    QAccessibleInterface* qts_;
    QAccessible::Id qtsId_;
};

// Set only during the nested query in lineFieldFactory, which would otherwise come back to the
// same factory and recurse without end.
bool makingQts = false;

QAccessibleInterface* lineFieldFactory(const QString&, QObject* object) {
    // Null tells Qt to try its other factories. Classes derived from QLineEdit pass the cast as
    // well.
    if (makingQts || !qobject_cast<QLineEdit*>(object)) return nullptr;
    // Qt's reading is made by Qt's own factory, asked while this one stands aside; the cache then
    // names this one for the field, and this one deletes Qt's with itself.
    makingQts = true;
    QAccessibleInterface* qts = QAccessible::queryAccessibleInterface(object);
    makingQts = false;
    if (!qts || !qts->textInterface()) return nullptr;
    return new LineFieldAccessible(qts);
}

}  // namespace

// Call this before the fields are first read: Qt caches one interface per object, so a field
// already in the cache keeps the one it has. Later calls do nothing, as the static is initialised
// once.
void readLineFieldsWhole() {
    static const bool installed = [] {
        QAccessible::installFactory(lineFieldFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace vandrel
