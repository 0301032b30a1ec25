#include "app/shell/app_environment.h"

#include "app/shell/views/focus_return.h"
#include "app/shell/views/open_panel.h"
#include "app/shell/views/stand_in_bar.h"
#include "browser/manifests.h"
#include "browser/peer_check.h"
#include "platform/async/executor.h"
#include "platform/async/thread_pool.h"
#include "platform/paths/paths.h"
#include "results/engine_calls.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

std::unique_ptr<BarViewModel> makeBar(Executor& executor, const std::shared_ptr<const PreviewRendering>& renderer) {
    return std::make_unique<BarViewModel>(executor, renderer,
                                          SuggestionDefaults{.removeLocation = true, .safeFilename = false}, 120ms,
                                          1s);
}

}  // namespace

AppEnvironment::AppEnvironment(Executor& mainExecutor, Options options)
    : executor_(mainExecutor), options_(std::move(options)) {
    renderer_ = std::make_shared<const PreviewRenderer>(makePreviewRenderer(options_.readyFolder));

    uploadBar_ = makeBar(executor_, renderer_);
    BarViewModel* bar = uploadBar_.get();
    const std::filesystem::path readyFolder = options_.readyFolder;
    uploadDialog_ = std::make_unique<UploadDialogController>(
        *bar, [bar] { return std::make_unique<OpenPanel>(new StandInBar(*bar)); }, makeFocusReturn(),
        [readyFolder](const std::vector<ReadyFile>& files) { discardUndelivered(readyFolder, files); });

    BrowserRoute::Setup setup;
    setup.socketPath = options_.socketPath;
    setup.peerCheck = PeerCheck::expecting(SigningIdentity::helper());
    setup.isPaused = [] { return false; };
    setup.appVersion = options_.appVersion;
    setup.readyFolder = options_.readyFolder;
    browserRoute_ = std::make_unique<BrowserRoute>(executor_, *uploadDialog_, std::move(setup));
}

AppEnvironment::~AppEnvironment() = default;

bool AppEnvironment::isPaused() const { return false; }

void AppEnvironment::start() {
    installManifests();
    browserRoute_->start();
}

void AppEnvironment::stop() { browserRoute_->stop(); }

void AppEnvironment::installManifests() {
    BrowserConnections connections{paths::configFolder(), SigningIdentity::helper(), ExtensionIDs::allowed()};
    ThreadPool::shared().post([connections] { connections.installAll(); });
}

}  // namespace vandrel
