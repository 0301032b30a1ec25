// The browser route and our Open panel together, offscreen: a real bridge server
// (the peer check answers yes), clients speaking frames over its socket, a fake
// renderer that writes real files after a delay.

#include "app/shell/browser_route.h"

#include <gtest/gtest.h>

#include "tests/support/named_child.h"
#include "tests/support/qt_application.h"
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeView>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/shell/upload_dialog_controller.h"
#include "app/shell/views/open_panel.h"
#include "bar/views/bar_view.h"
#include "browser/bridge_connection.h"
#include "browser/framing.h"
#include "platform/log/log.h"
#include "platform/main_executor/main_executor.h"
#include "platform/uuid/uuid.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using testing::application;

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds within = 60s) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > within.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

void spinFor(std::chrono::milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
}

// A helper's end of the socket: reads the acceptance byte, writes and reads frames
// while the test keeps the main thread's event loop turning.
class Client {
public:
    explicit Client(const std::filesystem::path& socket) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
        pollfd watched{fd_, POLLIN, 0};
        char byte = 0;
        if (::poll(&watched, 1, 5000) == 1 && ::read(fd_, &byte, 1) == 1) accepted_ = byte == 'A';
    }
    ~Client() { ::close(fd_); }
    bool accepted() const { return accepted_; }

    void send(const json& message) {
        const std::string payload = message.dump();
        const auto length = static_cast<std::uint32_t>(payload.size());
        std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
        bytes += payload;
        (void)::write(fd_, bytes.data(), bytes.size());
    }
    void pick(const std::string& id, const std::string& origin = "https://example.com",
              const std::string& accept = "image/jpeg", bool multiple = false) {
        send({{"type", "pick"},
              {"v", 1},
              {"id", id},
              {"origin", origin},
              {"accept", accept},
              {"multiple", multiple},
              {"nearbyText", json::array()}});
    }

    // The next frame other than a status frame, or nothing within the wait.
    std::optional<json> next(std::chrono::milliseconds within = 60s) {
        std::optional<json> frame;
        spinUntil(
            [&] {
                pollfd watched{fd_, POLLIN, 0};
                if (::poll(&watched, 1, 0) != 1) return false;
                FrameRead read = readFrame(fd_, 67'108'864);
                if (!read.payload) return true;  // ended
                json message = json::parse(*read.payload);
                if (message["type"] == "status") return false;
                frame = std::move(message);
                return true;
            },
            within);
        return frame;
    }
    std::vector<std::string> typesUntilEnd(std::chrono::milliseconds within = 8s) {
        std::vector<std::string> types;
        while (std::optional<json> frame = next(within)) {
            types.push_back((*frame)["type"]);
            if (types.back() == "end" || types.back() == "error" || types.back() == "cancel") break;
        }
        return types;
    }

private:
    int fd_ = -1;
    bool accepted_ = false;
};

class BrowserRouteTest : public ::testing::Test {
protected:
    BrowserRouteTest() {
        // Private, as the ready folder the application makes; only result folders there are ever removed.
        std::filesystem::create_directories(ready());
        std::filesystem::permissions(ready(), std::filesystem::perms::owner_all);
        std::filesystem::create_directories(pictures());
        renderer_->renderDelay = 150ms;
        renderer_->factsDelay = 5ms;
        renderer_->onRender = [this](const std::vector<std::filesystem::path>& files, const Recipe& recipe, int run) {
            std::vector<OutputFile> outputs;
            for (const auto& file : files) {
                const FileFormat type = recipe.format.value_or(FileFormat::jpeg);
                // A result folder's name, as the engines give it, for each run.
                char folderName[37];
                std::snprintf(folderName, sizeof folderName, "00000000-0000-4000-8000-%012d", run);
                const std::filesystem::path folder = ready() / folderName;
                std::filesystem::create_directories(folder);
                const std::string name = file.stem().string() + "." + std::string(fileExtension(type));
                std::ofstream(folder / name) << "rendered " << name;
                outputs.push_back(OutputFile{.name = name, .type = type, .location = folder / name, .bytes = 9});
            }
            return RenderResult<std::vector<OutputFile>>(outputs);
        };
        bar_ = std::make_unique<BarViewModel>(executor_, renderer_, SuggestionDefaults{true, false}, 120ms, 1s);
        dialog_ = std::make_unique<UploadDialogController>(
            *bar_, [this] { return std::make_unique<OpenPanel>(new BarView(*bar_, BarStyle::dialog)); }, nullptr,
            [this](const std::vector<ReadyFile>& files) { discardUndelivered(files, ready()); });
        makeRoute();
        previousSink_ = log::setSink(logSink_);
    }
    ~BrowserRouteTest() override {
        route_.reset();
        dialog_.reset();
        bar_.reset();
        log::setSink(previousSink_);
    }

    void makeRoute(std::chrono::milliseconds sendTimeLimit = BridgeServer::defaultSendTimeLimit) {
        route_.reset();
        BrowserRoute::Setup setup;
        setup.sendTimeLimit = sendTimeLimit;
        setup.socketPath = root_.path() / "bridge.sock";
        setup.peerCheck = [](int) { return true; };
        setup.browserOfPeer = [](int) { return std::optional<BrowserKind>(); };
        setup.isPaused = [this] { return paused_.load(); };
        setup.appVersion = "test";
        setup.readyFolder = ready();
        setup.onBridgeRunning = [this](bool running) { bridgeRunning_ = running; };
        route_ = std::make_unique<BrowserRoute>(executor_, *dialog_, std::move(setup));
    }

    std::filesystem::path ready() const { return root_.path() / "ready"; }
    std::filesystem::path pictures() const { return root_.path() / "pictures"; }
    std::filesystem::path socket() const { return root_.path() / "bridge.sock"; }
    OpenPanel& panel() const { return *static_cast<OpenPanel*>(dialog_->panel()); }

    std::filesystem::path picture(const std::string& name, FileFormat format = FileFormat::png) {
        const std::filesystem::path path = pictures() / name;
        std::ofstream(path) << "picture " << name;
        FileFacts facts = FileFacts::sizeOnly(14);
        facts.format = format;
        facts.dimensions = PixelSize{640, 480};
        renderer_->factsOf[path] = facts;
        return path;
    }

    // Types a path into the panel's path field and presses Return, as a user would.
    void choose(const std::filesystem::path& path) {
        QLineEdit* field = testing::namedChild<QLineEdit>(panel(), "path");
        field->setText(QString::fromStdString(path.string()));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
    }

    std::size_t resultFolders() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(ready())) ++count;
        return count;
    }

    QApplication& app_ = application();  // before the executor, which needs it
    testing::TempFolder root_;
    MainExecutor executor_;
    std::shared_ptr<testing::FakeRenderer> renderer_ = std::make_shared<testing::FakeRenderer>();
    std::unique_ptr<BarViewModel> bar_;
    std::unique_ptr<UploadDialogController> dialog_;
    std::unique_ptr<BrowserRoute> route_;
    std::atomic<bool> paused_{false};
    bool bridgeRunning_ = false;
    std::shared_ptr<log::CapturingSink> logSink_ = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previousSink_;
};

TEST_F(BrowserRouteTest, APickWhilePausedIsRefusedWithoutAPanel) {
    route_->start();
    paused_ = true;
    Client page(socket());
    ASSERT_TRUE(page.accepted());
    page.pick("p1");
    std::optional<json> frame = page.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)["type"], "error");
    EXPECT_EQ((*frame)["reason"], "paused");
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(dialog_->hasCurrent());

    paused_ = false;
    page.pick("p2");
    frame = page.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)["type"], "opened");
    EXPECT_TRUE(panel().isVisible());
}

TEST_F(BrowserRouteTest, ThePanelNamesTheSiteOrThisSite) {
    route_->start();
    Client page(socket());
    page.pick("p1", "https://example.com");
    ASSERT_EQ((*page.next())["type"], "opened");
    EXPECT_EQ(panel().windowTitle(), "Choose a file to upload to example.com");
    panel().cancel();
    EXPECT_EQ((*page.next())["type"], "cancel");

    page.pick("p2", "null");
    ASSERT_EQ((*page.next())["type"], "opened");
    EXPECT_EQ(panel().windowTitle(), "Choose a file to upload to this site");
}

TEST_F(BrowserRouteTest, TheFileViewGreysOutWhatTheFieldRefusesButNeverFolders) {
    route_->start();
    std::filesystem::create_directories(pictures() / "folder");
    std::ofstream(pictures() / "notes.txt") << "text";
    picture("photo.jpg", FileFormat::jpeg);
    Client page(socket());
    page.pick("p1", "https://example.com", "image/jpeg");
    ASSERT_EQ((*page.next())["type"], "opened");
    panel().showFolder(QString::fromStdString(pictures().string()));
    const QString text = QString::fromStdString((pictures() / "notes.txt").string());
    const QString folder = QString::fromStdString((pictures() / "folder").string());
    const QString photo = QString::fromStdString((pictures() / "photo.jpg").string());
    bar_->setFileView(FileView::accepted);
    ASSERT_TRUE(spinUntil([&] { return panel().isShownEnabled(folder); }));
    EXPECT_FALSE(panel().isShownEnabled(text));
    EXPECT_TRUE(panel().isShownEnabled(photo));
    bar_->setFileView(FileView::all);
    EXPECT_TRUE(panel().isShownEnabled(text));
    EXPECT_TRUE(panel().isShownEnabled(folder));
}

TEST_F(BrowserRouteTest, ASecondPickIsCancelledAndTheFirstStillDelivers) {
    route_->start();
    const auto photo = picture("photo.png");
    Client first(socket());
    Client second(socket());
    first.pick("same-id");
    ASSERT_EQ((*first.next())["type"], "opened");
    second.pick("same-id", "https://other.example");
    std::optional<json> refused = second.next();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["type"], "cancel");
    EXPECT_EQ(panel().windowTitle(), "Choose a file to upload to example.com");

    choose(photo);
    EXPECT_EQ(first.typesUntilEnd(), (std::vector<std::string>{"result", "chunk", "end"}));
}

TEST_F(BrowserRouteTest, OnlyTheOwningConnectionCanAbortItsRequest) {
    route_->start();
    Client owner(socket());
    Client stranger(socket());
    owner.pick("p1");
    ASSERT_EQ((*owner.next())["type"], "opened");

    stranger.send({{"type", "abort"}, {"v", 1}, {"id", "p1"}});
    spinFor(200ms);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(dialog_->hasCurrent());

    owner.send({{"type", "abort"}, {"v", 1}, {"id", "p1"}});
    ASSERT_TRUE(spinUntil([&] { return !panel().isVisible(); }));
    EXPECT_FALSE(dialog_->hasCurrent());
    EXPECT_FALSE(owner.next(300ms)) << "a withdrawn request gets no frame";
}

TEST_F(BrowserRouteTest, AClosedConnectionWithdrawsItsRequest) {
    route_->start();
    {
        Client owner(socket());
        owner.pick("p1");
        ASSERT_EQ((*owner.next())["type"], "opened");
    }
    ASSERT_TRUE(spinUntil([&] { return !dialog_->hasCurrent(); }));
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(BrowserRouteTest, AConfirmDuringASlowRenderWaitsAndAPickMeanwhileIsCancelled) {
    renderer_->renderDelay = 800ms;
    route_->start();
    const auto photo = picture("photo.png");
    Client first(socket());
    Client second(socket());
    first.pick("p1");
    ASSERT_EQ((*first.next())["type"], "opened");
    choose(photo);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(dialog_->hasCurrent()) << "the confirmed request stays current while it waits";

    second.pick("p2");
    std::optional<json> refused = second.next();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["type"], "cancel");

    std::optional<json> result = first.next();
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["type"], "result");
    EXPECT_EQ((*result)["files"][0]["name"], "photo.jpg");
    EXPECT_EQ((*result)["files"][0]["type"], "image/jpeg");
    EXPECT_EQ(first.typesUntilEnd(), (std::vector<std::string>{"chunk", "end"}));
    EXPECT_TRUE(spinUntil([&] { return resultFolders() == 0; })) << "the delivered copy's folder is removed";
    EXPECT_TRUE(std::filesystem::exists(photo));
}

TEST_F(BrowserRouteTest, AConfirmedRequestWithdrawnWhileRenderingDiscardsItsResult) {
    renderer_->renderDelay = 500ms;
    route_->start();
    const auto photo = picture("photo.png");
    {
        Client owner(socket());
        owner.pick("p1");
        ASSERT_EQ((*owner.next())["type"], "opened");
        choose(photo);
    }
    ASSERT_TRUE(spinUntil([&] { return !dialog_->hasCurrent(); }));
    spinFor(900ms);
    EXPECT_EQ(resultFolders(), 0u);
    EXPECT_TRUE(std::filesystem::exists(photo));

    Client next(socket());
    next.pick("p2");
    EXPECT_EQ((*next.next())["type"], "opened");
}

TEST_F(BrowserRouteTest, ADeliveryRemovesTheRenderedFoldersAndKeepsTheOriginal) {
    const std::string a = makeUUID();
    const std::string b = makeUUID();
    std::filesystem::create_directories(ready() / a);
    std::filesystem::create_directories(ready() / b);
    std::ofstream(ready() / a / "one.jpg") << "one";
    std::ofstream(ready() / b / "two.jpg") << "two";
    const auto original = picture("three.jpg", FileFormat::jpeg);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto connection = std::make_shared<BridgeConnection>(std::make_shared<FramedSocket>(fds[0]), std::nullopt);
    BrowserRoute::deliver({{"one.jpg", ready() / a / "one.jpg", false},
                           {"two.jpg", ready() / b / "two.jpg", false},
                           {"three.jpg", original, true}},
                          "d1", connection, ready());
    std::vector<std::string> types;
    while (types.empty() || types.back() != "end") {
        FrameRead read = readFrame(fds[1], 67'108'864);
        ASSERT_TRUE(read.payload);
        types.push_back(json::parse(*read.payload)["type"]);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"result", "chunk", "chunk", "chunk", "end"}));
    EXPECT_TRUE(spinUntil([&] { return resultFolders() == 0; }));
    EXPECT_TRUE(std::filesystem::exists(original));
    connection.reset();
    ::close(fds[1]);
}

// A fix the page's rules ask for that cannot be made: the page gets "failed" and
// never the unfixed original, whether the person confirmed before the render
// ended (Return in the path field) or clicked the file and saw the failure.
TEST_F(BrowserRouteTest, AFixThatCannotBeMadeIsRefusedAndNeverSendsTheOriginal) {
    renderer_->onRender = [](const std::vector<std::filesystem::path>&, const Recipe&,
                             int) -> RenderResult<std::vector<OutputFile>> { return RenderFailure{}; };
    route_->start();
    const auto photo = picture("photo.png");  // for a field that takes JPEG only
    Client page(socket());
    page.pick("p1");
    ASSERT_EQ((*page.next())["type"], "opened");
    choose(photo);
    std::optional<json> answer = page.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["type"], "error");
    EXPECT_EQ((*answer)["reason"], "failed");
    EXPECT_EQ(resultFolders(), 0u);
    EXPECT_TRUE(logSink_->contains("upload", log::Level::error,
                                   "upload refused, the file couldn't be prepared: The original can still be used."));

    page.pick("p2");
    ASSERT_EQ((*page.next())["type"], "opened");
    panel().showFolder(QString::fromStdString(pictures().string()));
    QAbstractItemModel* shown = testing::namedChild<QTreeView>(panel(), "files")->model();
    QModelIndex row;
    ASSERT_TRUE(spinUntil([&] {
        const QModelIndex root = testing::namedChild<QTreeView>(panel(), "files")->rootIndex();
        for (int i = 0; i < shown->rowCount(root); ++i) {
            if (shown->index(i, 0, root).data().toString() == "photo.png") row = shown->index(i, 0, root);
        }
        return row.isValid();
    }));
    testing::namedChild<QTreeView>(panel(), "files")
        ->selectionModel()
        ->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(spinUntil([&] { return bar_->handOffFailure().has_value(); }));
    EXPECT_EQ(testing::namedChild<QPushButton>(panel(), "confirm")->text(), "Convert && Upload");
    EXPECT_FALSE(testing::namedChild<QPushButton>(panel(), "confirm")->isEnabled());
    spinFor(300ms);  // let the bar show the failure
    const std::filesystem::path shots = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(shots);
    panel().grab().save(QString::fromStdString((shots / "open_panel_fix_failed.png").string()));
    panel().accept();  // as a double-click would: refused with the failure
    spinFor(100ms);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(dialog_->hasCurrent());
    EXPECT_FALSE(page.next(200ms)) << "a refused confirm answers nothing yet";
    panel().cancel();
    EXPECT_EQ((*page.next())["type"], "cancel");
}

// A file the field takes as it is goes out as it is.
TEST_F(BrowserRouteTest, AFileTheRecipeLeavesAloneIsSentAsItIs) {
    renderer_->onRender = [](const std::vector<std::filesystem::path>&, const Recipe&,
                             int) -> RenderResult<std::vector<OutputFile>> { return RenderFailure{}; };
    route_->start();
    const auto photo = picture("photo.png");
    Client page(socket());
    page.pick("p1", "https://example.com", "image/png");
    ASSERT_EQ((*page.next())["type"], "opened");
    choose(photo);
    std::optional<json> result = page.next();
    ASSERT_TRUE(result);
    ASSERT_EQ((*result)["type"], "result");
    EXPECT_EQ((*result)["files"][0]["name"], "photo.png");
    EXPECT_EQ(page.typesUntilEnd(), (std::vector<std::string>{"chunk", "end"}));
    EXPECT_EQ(renderer_->renders, 0);
    EXPECT_TRUE(std::filesystem::exists(photo));
}

// The file chosen in the panel was checked as it was; another program then writes it anew. The
// confirm sends nothing: the panel stays and says why, and the bar reads the file again. Confirmed
// once more, the page gets the file as it is now.
TEST_F(BrowserRouteTest, AFileChangedAfterTheBarCheckedItIsReadAgainAndNeverSentAsItIsNow) {
    route_->start();
    const auto photo = picture("photo.png");
    renderer_->factsOf[photo].stamp = currentStamp(photo);
    Client page(socket());
    page.pick("p1", "https://example.com", "image/png");
    ASSERT_EQ((*page.next())["type"], "opened");
    panel().showFolder(QString::fromStdString(pictures().string()));
    QTreeView* files = testing::namedChild<QTreeView>(panel(), "files");
    QModelIndex row;
    ASSERT_TRUE(spinUntil([&] {
        const QModelIndex root = files->rootIndex();
        for (int i = 0; i < files->model()->rowCount(root); ++i) {
            if (files->model()->index(i, 0, root).data().toString() == "photo.png") {
                row = files->model()->index(i, 0, root);
            }
        }
        return row.isValid();
    }));
    files->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(spinUntil([&] { return bar_->hasAllFacts() && bar_->stage().is<BarViewModel::Stage::Ready>(); }));
    ASSERT_EQ(renderer_->entries("facts photo.png").size(), 1u);

    std::ofstream(photo, std::ios::app) << " and a location";
    renderer_->factsOf[photo].stamp = currentStamp(photo);  // what the next read finds
    panel().accept();
    QMessageBox* refusal = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (refusal = panel().findChild<QMessageBox*>("refusal")) != nullptr; }));
    EXPECT_EQ(refusal->text().toStdString(),
              "\u201Cphoto.png\u201D changed after Vandrel checked it, so nothing was uploaded. Vandrel has checked it "
              "again: look at what it shows now, then upload again.");
    EXPECT_TRUE(panel().isVisible());
    EXPECT_FALSE(page.next(300ms)) << "nothing is sent";
    EXPECT_TRUE(spinUntil([&] { return renderer_->entries("facts photo.png").size() == 2; })) << "read again";
    refusal->close();

    ASSERT_TRUE(spinUntil([&] { return bar_->hasAllFacts() && bar_->stage().is<BarViewModel::Stage::Ready>(); }));
    panel().accept();
    std::optional<json> result = page.next();
    ASSERT_TRUE(result);
    ASSERT_EQ((*result)["type"], "result");
    EXPECT_EQ((*result)["files"][0]["size"], std::filesystem::file_size(photo));
    EXPECT_EQ(page.typesUntilEnd(), (std::vector<std::string>{"chunk", "end"}));
}

// A page that stops reading mid-delivery: once a frame has waited its limit, the
// connection is dropped and the rendered copy goes, long before a send() alone
// would time out.
TEST_F(BrowserRouteTest, APageThatStopsReadingIsDroppedWithItsReadyCopyWithinTheLimit) {
    makeRoute(500ms);
    renderer_->onRender = [this](const std::vector<std::filesystem::path>& files, const Recipe&, int run) {
        (void)run;
        // Named as the engines name result folders: only those are ever removed.
        const std::filesystem::path folder = ready() / makeUUID();
        std::filesystem::create_directories(folder);
        const std::string name = files.front().stem().string() + ".jpg";
        std::ofstream(folder / name) << std::string(8 << 20, 'p');
        return RenderResult<std::vector<OutputFile>>(std::vector<OutputFile>{
            OutputFile{.name = name, .type = FileFormat::jpeg, .location = folder / name, .bytes = 8 << 20}});
    };
    route_->start();
    const auto photo = picture("photo.png");
    Client page(socket());
    page.pick("p1");
    ASSERT_EQ((*page.next())["type"], "opened");
    choose(photo);  // the page reads nothing from here on
    ASSERT_TRUE(spinUntil([&] { return resultFolders() > 0; }));
    EXPECT_TRUE(spinUntil([&] { return resultFolders() == 0; }, 60s)) << "the Ready copy outlived its delivery";
    EXPECT_TRUE(spinUntil([&] { return !dialog_->hasCurrent(); }));
    EXPECT_TRUE(std::filesystem::exists(photo));

    // What had gone out stays readable; then the stream ends, without the "end" frame.
    std::vector<std::string> types;
    while (std::optional<json> frame = page.next(2s)) types.push_back((*frame)["type"]);
    EXPECT_TRUE(types.empty() || types.front() == "result");
    EXPECT_TRUE(std::find(types.begin(), types.end(), "end") == types.end());
}

TEST_F(BrowserRouteTest, AnOccupiedSocketPathIsLoggedAndRepairStartsTheBridgeOnceItIsFree) {
    std::ofstream(socket()) << "not a socket";
    route_->start();
    EXPECT_FALSE(route_->isBridgeRunning());
    EXPECT_FALSE(bridgeRunning_);
    bool logged = false;
    for (const log::Record& record : logSink_->records()) {
        logged = logged || (record.category == "browser" && record.level == log::Level::error &&
                            record.message.starts_with("bridge didn't start: "));
    }
    EXPECT_TRUE(logged);

    std::filesystem::remove(socket());
    route_->startBridge();
    EXPECT_TRUE(route_->isBridgeRunning());
    EXPECT_TRUE(bridgeRunning_);
    Client page(socket());
    EXPECT_TRUE(page.accepted());
}

TEST(UploadDialogDelay, IsTheTimeSinceTheClickOrMinusOne) {
    PickRequest pick;
    EXPECT_EQ(UploadDialogController::delaySinceClick(pick, 5000), -1);
    pick.clickedAt = 4200.0;
    EXPECT_EQ(UploadDialogController::delaySinceClick(pick, 5000), 800);
    pick.clickedAt = -9.2e18;
    EXPECT_EQ(UploadDialogController::delaySinceClick(pick, std::numeric_limits<std::int64_t>::max()), -1);
    pick.clickedAt = 1e300;
    EXPECT_EQ(UploadDialogController::delaySinceClick(pick, 5000), -1);
}

}  // namespace
}  // namespace vandrel
