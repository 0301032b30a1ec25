#pragma once

// The welcome window's browser step, which connects the browsers' extension, and its last step,
// which says what was left for later.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QIcon>
#include <QWidget>

#include "app/onboarding/views/onboarding_context.h"
#include "app/onboarding/views/onboarding_view_support.h"
#include "design/widgets/view_binding.h"
#include "app/state/browser_status.h"
#include "app/onboarding/onboarding_view_model.h"

class QLabel;
class QVBoxLayout;

namespace vandrel {

class NoteLabel;
class OnboardingStepHeader;

// One browser of the browser step: its icon and name, then "Connected" or an "Add to" button.
class BrowserRowView final : public QWidget {
public:
    BrowserRowView(const BrowserStatus::Row& row, std::function<void()> add, QWidget* parent = nullptr);

    // The desktop entry's Icon=, from the theme or as a file.
    static QIcon iconOf(const BrowserStatus::Row& row);

protected:
    // The icon is drawn, not a child, so assistive technology reads only the name.
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
};

// The third step: the extension, the browsers found and the others. Each time it comes on
// screen the manifests are written again and the browsers read anew.
class BrowserStepView final : public QWidget {
public:
    BrowserStepView(OnboardingContext& context, QWidget* parent = nullptr);
    ~BrowserStepView() override;

    int refreshCount() const { return refreshes_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    OnboardingContext& context_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    // What the list shows, so that it is made again only when the browsers change.
    std::optional<std::pair<std::vector<BrowserStatus::Row>, std::vector<std::string>>> shown_;
    ViewBinding<OnboardingViewModel> binding_;
    int refreshes_ = 0;
};

// The last step: ready, where to find it, and what was left for later.
class DoneStepView final : public QWidget {
public:
    DoneStepView(OnboardingContext& context, QWidget* parent = nullptr);
    ~DoneStepView() override;

private:
    void refresh();
    OnboardingContext& context_;
    OnboardingStepHeader* header_;
    NoteLabel* note_;
    NoteLabel* routeNote_;
    ViewBinding<OnboardingViewModel> binding_;
};

}  // namespace vandrel
