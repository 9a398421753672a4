#include "server/class_server.h"

#include <malloc.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "records/save_record.h"
#include "records/save_record_store.h"
#include "report/class_csv.h"
#include "report/class_page.h"
#include "server/access_codes.h"
#include "server/event_summary.h"
#include "server/group_commit.h"
#include "server/http_layer.h"
#include "server/lesson_starts.h"
#include "server/listening_socket.h"
#include "server/local_clock.h"
#include "server/report_access.h"
#include "server/report_routes.h"
#include "server/request_fields.h"
#include "server/roster_routes.h"
#include "server/school_services.h"
#include "server/shared_upload_counts.h"
#include "server/teacher_pages.h"
#include "server/upload_details.h"
#include "server/upload_policy.h"
#include "server/word_list_pages.h"

namespace talmiro {

namespace {

// As many as the connections the server takes at once: a burst up to that limit waits in the
// kernel's queue instead of having its connections dropped and sent again a second later.
constexpr int kBacklog = ServerLimits{}.maxConnections;
// Under HTTPS the cookie carries the prefix that a browser accepts only from a secure page of
// this very host and port with Path=/: a page on another port of the same machine cannot set
// it for the teacher.
constexpr const char* kPlainSessionCookie = "talmiro_teacher";
constexpr const char* kTlsSessionCookie = "__Host-talmiro_teacher";
// A few wrong class codes are a student with an old link; more are braked.
constexpr int kFreeWrongClassCodes = 5;
constexpr std::size_t kMaxFormBytes = 4096;
// Files of one group written and synced side by side: the file system joins syncs that are
// under way together into one commit of its journal.
constexpr int kParallelStores = 16;
constexpr std::size_t kMaxRemembered = 10000;
// One class alone on its server has its lanes; a school's classes each have a smaller queue,
// so that a hundred of them are not thousands of threads.
constexpr int kOneClassLanes = 4;
// A school's classes share one queue: the uploads of all of them that arrive together are
// kept in one transaction of the database and their folders synced side by side, rather than
// a commit and a sync for each class. It holds the waiting uploads of several classes.
constexpr std::size_t kSchoolQueueClasses = 4;
// The class this server serves, as the roster's storage names it.
constexpr std::int64_t kTheClass = 1;
// The replies a page sends after its file: a hundred words with a few replies each.
constexpr std::size_t kMaxDetailsBytes = 64 * 1024;
// The windows the uploads of an address and of a student are counted in.
constexpr std::int64_t kAddressWindow_ms = 60 * 1000;
constexpr std::int64_t kNameWindow_ms = 60 * 60 * 1000;

using Clock = std::chrono::steady_clock;

// From where a shared upload count is read from the database rather than taken as this
// server last saw it: the last tenth of the limit, and at least the last upload, so that
// servers behind one proxy hold an address or a student to the limit together.
std::int64_t nearLimit(int limit) {
    return limit - std::max(1, limit / 10);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// An upload may carry the raw file in either of the two types a page can give a Blob or a
// beacon without a preflight request.
bool acceptedUploadType(const std::string& contentType) {
    const std::string type = contentType.substr(0, contentType.find(';'));
    return type == "application/octet-stream" || type == "text/plain";
}

std::optional<std::string> fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string arrivalTime() {
    const std::tm local = localNow();
    LocalTime now;
    now.year = local.tm_year + 1900;
    now.month = local.tm_mon + 1;
    now.day = local.tm_mday;
    now.hour = local.tm_hour;
    now.minute = local.tm_min;
    now.second = local.tm_sec;
    return isoLocalTime(now);
}

HttpResponse html(int status, std::string page) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(page);
    return response;
}

HttpResponse redirect(const std::string& to) {
    HttpResponse response;
    response.status = 303;
    response.setHeader("Location", to);
    return response;
}

// Counts per key in fixed windows (a minute, an hour): enough to tell a flood from a class.
class WindowCounts {
public:
    explicit WindowCounts(Clock::duration window) : window_(window) {}

    int count(const std::string& key, Clock::time_point now) {
        std::lock_guard lock(mutex_);
        const auto found = counts_.find(key);
        return found == counts_.end() || found->second.ends <= now ? 0 : found->second.count;
    }
    void add(const std::string& key, Clock::time_point now) {
        std::lock_guard lock(mutex_);
        if (counts_.size() >= kMaxRemembered) {
            std::erase_if(counts_, [now](const auto& entry) { return entry.second.ends <= now; });
        }
        Count& c = counts_[key];
        if (c.ends <= now) {
            c = {now + window_, 0};
        }
        ++c.count;
    }

private:
    struct Count {
        Clock::time_point ends;
        int count = 0;
    };
    Clock::duration window_;
    std::mutex mutex_;
    std::map<std::string, Count> counts_;
};

// What belongs to one served class: the queue its uploads are stored through, its report, and
// what is known of its word lists and its students' machines.
struct ServedClass {
    // `committer`: the queue of every class of the server; null: one of the class's own.
    ServedClass(std::int64_t classId, std::string className, std::string classFolder,
                ScoreServices classServices, std::shared_ptr<GroupCommitter> shared,
                int parallelStores, std::size_t maxQueued, int lanes)
        : id(classId),
          name(std::move(className)),
          folder(std::move(classFolder)),
          services(std::make_shared<const ScoreServices>(std::move(classServices))),
          reports(services->buildReport),
          committer(shared ? std::move(shared)
                           : std::make_shared<GroupCommitter>(*services, parallelStores, maxQueued,
                                                              lanes)) {}

    void stop() {
        committer->stop("the server is stopping: send the file again in a moment");
        reports.stop();
    }

    const std::int64_t id;
    // Named in the log when the server has more classes than this one; else empty.
    const std::string name;
    // On the school's database: the class's score folder.
    const std::string folder;
    const std::shared_ptr<const ScoreServices> services;
    ReportCache reports;
    const std::shared_ptr<GroupCommitter> committer;
    std::atomic<long long> folderBytes{-1};

    std::mutex wordsMutex;
    // The list taught, without the school's database (on it, the class's row says).
    ServedWordList words;
    // Lists the teacher has sent and seen checked, by digest, until one is made the class's.
    std::map<std::string, ServedWordList> sentLists;
    // The lists this class was taught before the one it is taught now: digest to title.
    std::map<std::string, std::string> taughtBefore;
    // The lists of uploads whose lessons began before a restart, found as kept copies.
    std::map<std::string, ListIdentity> keptLists;
};

using ClassPtr = std::shared_ptr<ServedClass>;

// A path under /report/: the pages it is one of, and the rest of it after their base.
struct TeacherPath {
    ClassPages pages;
    std::string rest;
};

}  // namespace

class ClassServer::Impl {
public:
    Impl(ServerSettings settings, ScoreServices services, EventLog log)
        : settings_(std::move(settings)),
          services_(std::move(services)),
          log_(std::move(log)),
          tls_(!settings_.tlsCertificate.empty()),
          refusals_(log_),
          classBrake_(kFreeWrongClassCodes),
          addressUploads_(std::chrono::milliseconds(kAddressWindow_ms)),
          nameUploads_(std::chrono::milliseconds(kNameWindow_ms)),
          sharedUploads_(settings_.school != nullptr
                             ? std::make_unique<SharedUploadCounts>(*settings_.school)
                             : nullptr),
          roster_(settings_.roster.roster ? settings_.roster : memoryRosterServices(),
                  rosterHooks()),
          starts_(settings_.school) {
        services_.fileSystemSyncFailed = fileSystemSyncFailed();
        if (!everyClass()) {
            one_ = std::make_shared<ServedClass>(
                settings_.school != nullptr ? settings_.classId : kTheClass, "", "", services_,
                nullptr, kParallelStores, settings_.limits.maxQueuedUploads, kOneClassLanes);
            one_->words = settings_.words;
        }
    }

    ~Impl() {
        // The work still queued answers its connections before the library goes.
        stopClasses();
        layer_.reset();
    }

    std::string listen();
    int port() const { return port_; }
    bool usesTls() const { return tls_; }
    void serve();
    void stop();

private:
    std::optional<HttpResponse> early(const HttpRequest& request);
    std::size_t maxBody(const HttpRequest& request) const;
    void handle(HttpRequest request, const HttpReplyPtr& reply);
    void route(const HttpRequest& request, const HttpReplyPtr& reply);
    void teacherRoute(const HttpRequest& request, const HttpReplyPtr& reply, const TeacherPath& at);
    HttpResponse refuse(const HttpRequest& request, int status, const std::string& reason);
    bool sameOrigin(const HttpRequest& request) const;
    std::string sessionCookieName() const { return tls_ ? kTlsSessionCookie : kPlainSessionCookie; }

    // Every class of the school's database, or the one of the settings.
    bool everyClass() const {
        return settings_.school != nullptr && !settings_.classesRoot.empty();
    }
    // The pages a path under /report/ is one of; nullopt for any other path.
    std::optional<TeacherPath> teacherPath(const std::string& path) const;
    ClassPages pagesOf(const std::string& path) const {
        const auto at = teacherPath(path);
        return at ? at->pages : ClassPages{};
    }
    // The served class of that id, made when it is first needed; null for none.
    ClassPtr servedClass(std::int64_t classId);
    // The class a class code opens; null for a wrong code.
    // `row`: given, the class's row as read (on the school's database), for the checks of the
    // same request, so that each reads it once.
    ClassPtr classWithCode(const std::string& code, std::optional<SchoolClass>* row = nullptr);
    void stopClasses();

    bool signedIn(const HttpRequest& request, const ServedClass& served);
    // The teacher of the browser's session, when there is one (the school's database).
    std::optional<Teacher> sessionTeacher(const HttpRequest& request);
    // Signed in, but as a teacher who is not the class's: refused with 403.
    bool othersClass(const HttpRequest& request, const HttpReplyPtr& reply,
                     const ServedClass& served);
    // The administrator's page of the school's teachers.
    void teachers(const HttpRequest& request, const HttpReplyPtr& reply);
    // A teacher's own classes, and a new one made (every class served).
    void teacherClasses(const HttpRequest& request, const HttpReplyPtr& reply);
    void createClass(const HttpRequest& request, const HttpReplyPtr& reply);
    // The class's own page: its code renewed, closed, its settings.
    void classSettings(const HttpRequest& request, const HttpReplyPtr& reply,
                       const ServedClass& served, const TeacherPath& at);
    bool classClosed(const ServedClass& served, const SchoolClass* row = nullptr);
    void lessonStarted(const HttpRequest& request, const HttpReplyPtr& reply);
    void receiveScores(const HttpRequest& request, const HttpReplyPtr& reply);
    void sendWords(const HttpRequest& request, const HttpReplyPtr& reply);
    // The teacher's pages of the class's word list.
    bool teacherFormRefused(const HttpRequest& request, const HttpReplyPtr& reply,
                            const ServedClass& served);
    void showWordList(const HttpRequest& request, const HttpReplyPtr& reply, ServedClass& served,
                      const ClassPages& pages);
    void checkSentList(const HttpRequest& request, const HttpReplyPtr& reply, ServedClass& served,
                       const ClassPages& pages);
    void useSentList(const HttpRequest& request, const HttpReplyPtr& reply, ServedClass& served,
                     const ClassPages& pages);
    // The list an upload names (no name: the built-in one); nullopt when this server neither
    // teaches it nor keeps its copy.
    std::optional<ListIdentity> uploadedList(const HttpRequest& request, ServedClass& served,
                                             const SchoolClass* row = nullptr);
    // Of a well-formed digest: the built-in list or one served in this run.
    std::optional<ListIdentity> taughtList(ServedClass& served, const std::string& digest,
                                           const SchoolClass* row = nullptr);
    // The list the class is taught now: on the school's database its row's, read each time
    // (a list chosen on another server of the database is taught here from the next page).
    ServedWordList classList(ServedClass& served, const SchoolClass* row = nullptr);
    // Of a well-formed digest: the score folder's copy, read once and then remembered.
    std::optional<ListIdentity> keptList(ServedClass& served, const std::string& digest);
    void signIn(const HttpRequest& request, const HttpReplyPtr& reply);
    void signOut(const HttpRequest& request, const HttpReplyPtr& reply);
    void showReport(const HttpRequest& request, const HttpReplyPtr& reply, ServedClass& served,
                    const ClassPages& pages);
    void sendCsv(const HttpRequest& request, const HttpReplyPtr& reply, ServedClass& served,
                 const std::string& name);
    HttpResponse webFile(const HttpRequest& request) const;
    std::string senderNotes(ServedClass& served);
    std::uint64_t folderBytes(ServedClass& served);
    // The roster's class: the one the address names and its teacher's, or this server's one.
    RosterRouteHooks rosterHooks();

    ServerSettings settings_;
    ScoreServices services_;
    EventLog log_;
    bool tls_;
    int port_ = 0;
    std::unique_ptr<HttpLayer> layer_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopping_{false};
    EventSummary refusals_;
    WrongTryBrake teacherBrake_;
    WrongTryBrake classBrake_;
    TeacherSessions sessions_;
    WindowCounts addressUploads_;
    // Per class and file name.
    WindowCounts nameUploads_;
    // On the school's database: the same counts, every server's.
    std::unique_ptr<SharedUploadCounts> sharedUploads_;

    // The one class, when not every class of the database is served.
    ClassPtr one_;
    std::mutex classesMutex_;
    std::map<std::int64_t, ClassPtr> classes_;
    std::function<void(const std::string&)> fileSystemSyncFailed() {
        return [this](const std::string& problem) {
            log_("the files of the uploads just stored may not be on the disk yet (" + problem +
                 "): the database keeps them, and the next start writes them again");
        };
    }
    // The one queue of every class (made with the first class).
    std::shared_ptr<GroupCommitter> schoolQueue_;
    bool classesStopped_ = false;

    std::mutex wordsMutex_;
    // The school's database's lists read so far, by digest (a digest names its bytes for good).
    std::map<std::string, ServedWordList> schoolLists_;
    RosterRoutes roster_;
    LessonStarts starts_;
};

std::optional<TeacherPath> ClassServer::Impl::teacherPath(const std::string& path) const {
    static const std::string kReport = "/report/";
    if (!startsWith(path, kReport)) {
        return std::nullopt;
    }
    TeacherPath at;
    at.rest = path.substr(kReport.size());
    static const std::string kClass = "class/";
    if (everyClass() && startsWith(at.rest, kClass)) {
        const std::string after = at.rest.substr(kClass.size());
        const std::size_t slash = after.find('/');
        const std::string digits = after.substr(0, slash);
        // Only the one spelling of each class's address.
        if (slash != std::string::npos && !digits.empty() && digits.size() < 16 &&
            digits[0] != '0' && digits.find_first_not_of("0123456789") == std::string::npos) {
            at.pages.classId = std::stoll(digits);
            at.pages.base = classPagesAddress(*at.pages.classId);
            at.rest = after.substr(slash + 1);
        }
    }
    return at;
}

ClassPtr ClassServer::Impl::servedClass(std::int64_t classId) {
    if (!everyClass()) {
        return one_ && one_->id == classId ? one_ : nullptr;
    }
    {
        std::lock_guard lock(classesMutex_);
        const auto found = classes_.find(classId);
        if (found != classes_.end()) {
            return found->second;
        }
    }
    const auto row = settings_.school->classById(classId);
    if (!row || !settings_.classServices) {
        return nullptr;
    }
    // Made outside the lock (its services may read the folder); the first one made is kept.
    ScoreServices classServices = settings_.classServices(*row);
    std::unique_lock lock(classesMutex_);
    if (!schoolQueue_) {
        // Any class's keeping serves them all: a row names its class and its folder.
        ScoreServices keeping;
        keeping.keepInDatabase = classServices.keepInDatabase;
        keeping.markExported = classServices.markExported;
        keeping.fileSystemSyncFailed = fileSystemSyncFailed();
        schoolQueue_ = std::make_shared<GroupCommitter>(
            std::move(keeping), kParallelStores,
            kSchoolQueueClasses * settings_.limits.maxQueuedUploads, kOneClassLanes);
    }
    const std::shared_ptr<GroupCommitter> queue = schoolQueue_;
    lock.unlock();
    auto made = std::make_shared<ServedClass>(row->id, row->name, row->scoreFolder,
                                              std::move(classServices), queue, kParallelStores,
                                              settings_.limits.maxQueuedUploads, kOneClassLanes);
    lock.lock();
    const auto [at, added] = classes_.emplace(classId, made);
    const bool stopped = classesStopped_;
    lock.unlock();
    if (stopped) {
        // Refuses its uploads as every other class does once the server stops.
        at->second->stop();
    }
    return at->second;
}

ClassPtr ClassServer::Impl::classWithCode(const std::string& code,
                                          std::optional<SchoolClass>* row) {
    if (settings_.school == nullptr) {
        return sameSecret(code, settings_.classCode) ? one_ : nullptr;
    }
    if (code.empty()) {
        return nullptr;
    }
    // Read each time: a code renewed by any server on the database ends the old one at once.
    auto found = settings_.school->classWithCode(code);
    ClassPtr served = found ? servedClass(found->id) : nullptr;
    if (row != nullptr && served) {
        *row = std::move(found);
    }
    return served;
}

void ClassServer::Impl::stopClasses() {
    std::vector<ClassPtr> all;
    {
        std::lock_guard lock(classesMutex_);
        classesStopped_ = true;
        for (const auto& [id, served] : classes_) {
            all.push_back(served);
        }
    }
    if (one_) {
        all.push_back(one_);
    }
    for (const ClassPtr& served : all) {
        served->stop();
    }
}

RosterRouteHooks ClassServer::Impl::rosterHooks() {
    RosterRouteHooks hooks;
    hooks.sameOrigin = [this](const HttpRequest& request) { return sameOrigin(request); };
    hooks.teacherClass = [this](
                             const HttpRequest& request,
                             std::optional<std::int64_t> addressed) -> std::optional<std::int64_t> {
        const ClassPtr served = everyClass() ? (addressed ? servedClass(*addressed) : nullptr)
                                             : (addressed ? nullptr : one_);
        return served && signedIn(request, *served) ? std::optional(served->id) : std::nullopt;
    };
    hooks.studentClass = [this](const std::string& code) -> std::optional<std::int64_t> {
        const ClassPtr served = classWithCode(code);
        return served ? std::optional(served->id) : std::nullopt;
    };
    hooks.checkUpload = services_.checkUpload;
    hooks.refuse = [this](const HttpRequest& request, int status, const std::string& reason) {
        return refuse(request, status, reason);
    };
    hooks.log = log_;
    return hooks;
}

std::string ClassServer::Impl::listen() {
    std::string certificate;
    std::string key;
    const std::string tlsProblem = "talmiro: cannot serve HTTPS with the certificate " +
                                   settings_.tlsCertificate + " and the key " + settings_.tlsKey +
                                   " (unreadable, not PEM, or not a pair)";
    if (tls_) {
        const auto c = fileText(settings_.tlsCertificate);
        const auto k = fileText(settings_.tlsKey);
        if (!c || !k || c->find("-----BEGIN") == std::string::npos ||
            k->find("-----BEGIN") == std::string::npos) {
            return tlsProblem;
        }
        certificate = *c;
        key = *k;
    }
    ListeningSocket socket = listenOn(settings_.bindAddress, settings_.port, kBacklog);
    if (!socket.problem.empty()) {
        return socket.problem;
    }
    // Thousands of connections, each a descriptor.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // A few allocator arenas for the whole server: its threads' memory is reused, not kept
    // per thread.
    ::mallopt(M_ARENA_MAX, 2);

    const ServerLimits& l = settings_.limits;
    HttpLimits limits;
    limits.threads = l.workers;
    limits.maxConnections = l.maxConnections;
    limits.maxWaitingPerAddress = l.maxWaitingPerAddress;
    limits.requestDeadline = l.readTimeout;
    limits.keepAlive = l.keepAliveTimeout;
    limits.writeStall = l.writeTimeout;
    limits.maxHeaderBytes = l.maxHeaderBytes;
    limits.maxHeaders = l.maxHeaders;
    limits.stopGrace = l.stopGrace;
    HttpHandlers handlers;
    handlers.early = [this](const HttpRequest& request) -> std::optional<HttpResponse> {
        try {
            return early(throughTrustedProxies(request, settings_.trustedProxies));
        } catch (const storage::DatabaseError& error) {
            HttpResponse response = refuse(request, 503, "the database cannot be reached now");
            response.setHeader("Retry-After", "5");
            return response;
        }
    };
    handlers.maxBody = [this](const HttpRequest& request) { return maxBody(request); };
    handlers.handle = [this](HttpRequest request, HttpReplyPtr reply) {
        handle(std::move(request), reply);
    };
    handlers.tick = [this] { refusals_.flush(); };
    handlers.defaultHeaders = {{"X-Content-Type-Options", "nosniff"},
                               {"X-Frame-Options", "DENY"},
                               // Not "no-referrer": under it a browser sends "Origin: null"
                               // with a form, and the teacher's sign-in could not be told from
                               // one sent by a page of another site.
                               {"Referrer-Policy", "same-origin"}};
    layer_ = std::make_unique<HttpLayer>(limits, std::move(handlers), log_);
    layer_->onStopping([this] {
        stopping_ = true;
        refusals_.flush(Clock::now() + std::chrono::hours(1));
        stopClasses();
    });
    const std::string problem = layer_->start(socket.fd, certificate, key);
    if (!problem.empty()) {
        layer_.reset();
        return tls_ ? tlsProblem
                    : "talmiro: cannot serve on " + settings_.bindAddress + ": " + problem;
    }
    port_ = socket.port;
    if (stopRequested_) {
        layer_->stop();
    }
    return "";
}

void ClassServer::Impl::serve() {
    if (layer_) {
        layer_->run();
    }
}

void ClassServer::Impl::stop() {
    stopRequested_ = true;
    if (layer_) {
        layer_->stop();
    }
}

HttpResponse ClassServer::Impl::refuse(const HttpRequest& request, int status,
                                       const std::string& reason) {
    HttpResponse response;
    response.status = status;
    response.body = reason + "\n";
    // A refused body may not have been read; the connection cannot be used for another request.
    response.close = true;
    const std::string line = "refused " + loggable(request.method) + " " + loggable(request.path) +
                             " from " + request.remoteAddress + ": " + std::to_string(status) +
                             " " + reason;
    // A flood of one kind from one address is one line a minute and a count.
    refusals_.note(request.remoteAddress + " " + std::to_string(status) + " " + reason, line);
    return response;
}

bool ClassServer::Impl::sameOrigin(const HttpRequest& request) const {
    if (!request.hasHeader("Origin")) {
        return true;
    }
    const std::string expected =
        std::string(tls_ ? "https://" : "http://") + request.header("Host");
    return request.header("Origin") == expected;
}

std::uint64_t ClassServer::Impl::folderBytes(ServedClass& served) {
    if (served.folderBytes < 0) {
        // Measured once; then each stored file is added.
        served.folderBytes = served.services->folderBytes
                                 ? static_cast<long long>(served.services->folderBytes())
                                 : 0;
    }
    return static_cast<std::uint64_t>(served.folderBytes.load());
}

std::optional<HttpResponse> ClassServer::Impl::early(const HttpRequest& request) {
    const auto now = Clock::now();
    if (startsWith(request.path, "/api/")) {
        UploadFacts f;
        f.post = request.method == "POST";
        f.get = request.method == "GET" || request.method == "HEAD";
        f.call = request.path == "/api/scores"    ? ApiCall::Scores
                 : request.path == "/api/started" ? ApiCall::Started
                 : request.path == "/api/words"   ? ApiCall::Words
                                                  : ApiCall::Other;
        // The class's names are fetched as its word list is, and a PIN sent as a start is.
        if (request.path == "/api/roster") {
            f.call = f.post ? ApiCall::Started : ApiCall::Words;
        }
        f.sameOrigin = sameOrigin(request);
        f.classCodeGiven = request.hasParam("class");
        std::optional<SchoolClass> row;
        const ClassPtr served = classWithCode(request.param("class"), &row);
        const SchoolClass* read = row ? &*row : nullptr;
        f.classCodeRight = served != nullptr;
        // On the school's database the count is every server's, under a key of its own.
        const std::string brakeKey = "class code " + request.remoteAddress;
        const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
        f.wrongCodesBraked =
            !f.classCodeRight &&
            (settings_.school != nullptr ? settings_.school->brakeWait_ms(brakeKey, now_ms) > 0
                                         : classBrake_.waitFor(request.remoteAddress, now) >
                                               WrongTryBrake::Clock::duration::zero());
        for (const auto& [name, value] : request.params) {
            f.unknownArguments |= name != "class" && name != "closed" && name != "list" &&
                                  name != "pin" && name != "details";
        }
        f.listNamed = f.call == ApiCall::Scores && request.hasParam("list");
        if (f.listNamed) {
            const std::string digest = request.param("list");
            f.listNameWellFormed = !listCopyPath(digest).empty();
            f.listTaught =
                served && f.listNameWellFormed && taughtList(*served, digest, read).has_value();
            f.listCopyKept = served && f.listNameWellFormed && !f.listTaught &&
                             keptList(*served, digest).has_value();
        }
        f.fileNameHeader = request.hasHeader("Content-Disposition");
        f.lengthGiven = request.hasHeader("Content-Length");
        f.chunked = request.hasHeader("Transfer-Encoding");
        f.compressed = request.hasHeader("Content-Encoding");
        f.uploadType = acceptedUploadType(request.header("Content-Type"));
        const std::string length = request.header("Content-Length");
        f.length = std::strtoull(length.c_str(), nullptr, 10);
        f.maxLength = maxBody(request);
        // On the school's database the count is every server's.
        const std::string addressKey = "address " + request.remoteAddress;
        if (f.call == ApiCall::Scores) {
            f.addressOverRate =
                (sharedUploads_
                     ? sharedUploads_->count(addressKey, now_ms,
                                             nearLimit(settings_.limits.uploadsPerAddressPerMinute))
                     : addressUploads_.count(request.remoteAddress, now)) >=
                settings_.limits.uploadsPerAddressPerMinute;
            f.folderFull = served && folderBytes(*served) > settings_.limits.maxFolderBytes;
        }
        const UploadDecision decision = decideUpload(f);
        if (!decision.accepted()) {
            if (decision.brakeWrongCode && settings_.school != nullptr) {
                settings_.school->wrongTry(brakeKey, now_ms, kFreeWrongClassCodes);
            } else if (decision.brakeWrongCode) {
                classBrake_.wrongTry(request.remoteAddress, now);
            }
            HttpResponse response = refuse(request, decision.status, decision.reason);
            if (decision.status == 429) {
                response.setHeader("Retry-After", "2");
            }
            return response;
        }
        if (f.call == ApiCall::Scores) {
            if (classClosed(*served, read)) {
                return refuse(request, 403,
                              "this class is closed: it takes no more results (keep your file "
                              "and ask your teacher)");
            }
            if (sharedUploads_) {
                sharedUploads_->add(addressKey, kAddressWindow_ms);
            } else {
                addressUploads_.add(request.remoteAddress, now);
            }
        }
        return std::nullopt;
    }
    // A POST without a length has no body; one that means to send a body must say how long.
    if (request.method == "POST" && !request.hasHeader("Content-Length")) {
        return refuse(request, 411, "a request with a body must give its length");
    }
    // Told before it is sent, not cut off halfway.
    if (request.method == "POST" && startsWith(request.path, "/report/") &&
        std::strtoull(request.header("Content-Length").c_str(), nullptr, 10) > maxBody(request)) {
        return refuse(request, 413,
                      request.path == pagesOf(request.path).base + "words"
                          ? "a word-list file is at most " +
                                std::to_string(kMaxListUploadBytes / 1024) + " KiB"
                          : "the form is too large");
    }
    return std::nullopt;
}

std::size_t ClassServer::Impl::maxBody(const HttpRequest& request) const {
    const ClassPages pages = pagesOf(request.path);
    if (const std::size_t roster = roster_.maxBody(request, pages)) {
        return roster;
    }
    if (request.path == "/api/scores") {
        // A page sends the lesson's replies after the file.
        return settings_.limits.maxUploadBytes +
               (request.hasParam("details") ? kMaxDetailsBytes : 0);
    }
    if (request.path == pages.base + "words") {
        return kMaxListUploadBytes;
    }
    return startsWith(request.path, "/report/") ? kMaxFormBytes : 0;
}

void ClassServer::Impl::handle(HttpRequest request, const HttpReplyPtr& reply) {
    applyTrustedProxies(request, settings_.trustedProxies);
    try {
        route(request, reply);
    } catch (const storage::DatabaseError& error) {
        // Nothing was kept or changed: the page keeps its file and sends it again.
        HttpResponse response = refuse(request, 503, "the database cannot be reached now");
        response.setHeader("Retry-After", "5");
        response.setHeader("Cache-Control", "no-store");
        log_(std::string("the database cannot be reached: ") + error.what());
        reply->send(response);
    }
}

void ClassServer::Impl::route(const HttpRequest& request, const HttpReplyPtr& reply) {
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    const std::optional<TeacherPath> at = teacherPath(path);
    if (roster_.answer(request, reply, at ? at->pages : ClassPages{})) {
        return;
    }
    if (post && path == "/api/scores") {
        receiveScores(request, reply);
    } else if (get && path == "/api/words") {
        sendWords(request, reply);
    } else if (post && path == "/api/started") {
        lessonStarted(request, reply);
    } else if (get && path == "/report") {
        reply->send(redirect("/report/"));
    } else if (at) {
        teacherRoute(request, reply, *at);
    } else if (get && (path == "/" || path == "/index.html") && settings_.school != nullptr &&
               request.hasParam("class")) {
        // The class's settings are the database's: a link given out before they changed
        // opens the lesson as the teacher has it now.
        const auto served = settings_.school->classWithCode(request.param("class"));
        const auto moved = served && (everyClass() || served->id == settings_.classId)
                               ? addressWithClassSettings(*served, path, request.params)
                               : std::nullopt;
        if (moved) {
            HttpResponse response = redirect(*moved);
            response.setHeader("Cache-Control", "no-store");
            reply->send(response);
        } else {
            reply->send(webFile(request));
        }
    } else if (get) {
        reply->send(webFile(request));
    } else {
        reply->send(refuse(request, 405, "this address takes no " + loggable(request.method)));
    }
}

void ClassServer::Impl::teacherRoute(const HttpRequest& request, const HttpReplyPtr& reply,
                                     const TeacherPath& at) {
    const std::string& rest = at.rest;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    if (!at.pages.classId) {
        if (post && rest == "sign-in") {
            signIn(request, reply);
            return;
        }
        if (post && rest == "sign-out") {
            signOut(request, reply);
            return;
        }
        if ((get || post) && rest == "teachers") {
            teachers(request, reply);
            return;
        }
    }
    if (everyClass() && !at.pages.classId) {
        if (get && rest.empty()) {
            teacherClasses(request, reply);
        } else if (post && rest == "classes") {
            createClass(request, reply);
        } else {
            reply->send(refuse(request, get ? 404 : 405, get ? "no such page" : "no such form"));
        }
        return;
    }
    ClassPtr served = one_;
    if (everyClass()) {
        // Only the class's own teacher reaches its pages: to every other it is not there.
        const auto teacher = sessionTeacher(request);
        if (!teacher) {
            HttpResponse response = html(get ? 200 : 403, signInPage(""));
            response.setHeader("Cache-Control", "no-store");
            response.setHeader("Content-Security-Policy", kReportPagePolicy);
            reply->send(response);
            return;
        }
        const auto row = settings_.school->classById(*at.pages.classId);
        served = row && row->teacherId == teacher->id ? servedClass(row->id) : nullptr;
        if (!served) {
            HttpResponse response = refuse(request, 404, "no such class");
            response.setHeader("Cache-Control", "no-store");
            reply->send(response);
            return;
        }
    }
    if (get && isReportFile(rest, request)) {
        if (othersClass(request, reply, *served)) {
            return;
        }
        if (!signedIn(request, *served)) {
            reply->send(
                refuse(request, 403, "the class's results are for the teacher: sign in first"));
            return;
        }
        answerReportFile(request, reply, rest, served->reports, *served->services, served);
    } else if (get && rest.empty()) {
        showReport(request, reply, *served, at.pages);
    } else if (get && rest == "words") {
        showWordList(request, reply, *served, at.pages);
    } else if (post && rest == "words") {
        checkSentList(request, reply, *served, at.pages);
    } else if (post && rest == "words/use") {
        useSentList(request, reply, *served, at.pages);
    } else if ((get && rest == "class") ||
               (post && (rest == "class/renew" || rest == "class/settings"))) {
        classSettings(request, reply, *served, at);
    } else if (get && (rest == kStudentsCsvName || rest == kWordsCsvName)) {
        sendCsv(request, reply, *served, rest);
    } else if (get) {
        reply->send(webFile(request));
    } else {
        reply->send(refuse(request, 405, "this address takes no " + loggable(request.method)));
    }
}

HttpResponse ClassServer::Impl::webFile(const HttpRequest& request) const {
    HttpResponse response;
    std::string name = request.path.substr(1);
    if (name.empty()) {
        name = "index.html";
    }
    const auto found = name.find('/') == std::string::npos ? settings_.webFiles.byName.find(name)
                                                           : settings_.webFiles.byName.end();
    if (found == settings_.webFiles.byName.end()) {
        response.status = 404;
        response.body = "no such page\n";
        return response;
    }
    response.setHeader("Cache-Control", "no-cache");
    // Isolated from other sites, the page gets the browser's finer clock, which the lesson's
    // short pauses need to last their proper length.
    response.setHeader("Cross-Origin-Opener-Policy", "same-origin");
    response.setHeader("Cross-Origin-Embedder-Policy", "require-corp");
    response.contentType = found->second.contentType;
    response.body = found->second.bytes;
    return response;
}

std::optional<ListIdentity> ClassServer::Impl::uploadedList(const HttpRequest& request,
                                                            ServedClass& served,
                                                            const SchoolClass* row) {
    if (!request.hasParam("list")) {
        return ListIdentity{settings_.builtInListDigest, std::string(kBuiltInListTitle), true};
    }
    const std::string digest = request.param("list");
    if (listCopyPath(digest).empty()) {
        return std::nullopt;
    }
    if (auto taught = taughtList(served, digest, row)) {
        return taught;
    }
    return keptList(served, digest);
}

std::optional<ListIdentity> ClassServer::Impl::keptList(ServedClass& served,
                                                        const std::string& digest) {
    {
        std::lock_guard lock(served.wordsMutex);
        const auto found = served.keptLists.find(digest);
        if (found != served.keptLists.end()) {
            return found->second;
        }
    }
    // Read outside the lock; a list missing now may be kept later, so only a found one is
    // remembered (and every one found names a file of the folder, so they are few).
    std::optional<ListIdentity> kept =
        served.services->keptList ? served.services->keptList(digest) : std::nullopt;
    if (kept) {
        std::lock_guard lock(served.wordsMutex);
        served.keptLists.emplace(digest, *kept);
    }
    return kept;
}

ServedWordList ClassServer::Impl::classList(ServedClass& served, const SchoolClass* given) {
    if (settings_.school == nullptr) {
        std::lock_guard lock(served.wordsMutex);
        return served.words;
    }
    const auto row =
        given != nullptr ? std::optional(*given) : settings_.school->classById(served.id);
    if (!row || row->listDigest.empty()) {
        return {};
    }
    {
        // A digest names its bytes for good: each list is read from the database once.
        std::lock_guard lock(wordsMutex_);
        const auto found = schoolLists_.find(row->listDigest);
        if (found != schoolLists_.end()) {
            return found->second;
        }
    }
    auto kept = settings_.school->wordList(row->listDigest);
    if (!kept) {
        return {};
    }
    std::lock_guard lock(wordsMutex_);
    if (schoolLists_.size() >= 64) {
        schoolLists_.clear();
    }
    schoolLists_.emplace(kept->digest, *kept);
    return *kept;
}

std::optional<ListIdentity> ClassServer::Impl::taughtList(ServedClass& served,
                                                          const std::string& digest,
                                                          const SchoolClass* row) {
    if (!settings_.builtInListDigest.empty() && digest == settings_.builtInListDigest) {
        return ListIdentity{digest, std::string(kBuiltInListTitle), true};
    }
    if (const ServedWordList now = classList(served, row);
        !now.bytes.empty() && digest == now.digest) {
        return ListIdentity{digest, now.title, false};
    }
    std::lock_guard lock(served.wordsMutex);
    // A lesson begun before the teacher chose another list is still that list's.
    const auto earlier = served.taughtBefore.find(digest);
    if (earlier != served.taughtBefore.end()) {
        return ListIdentity{digest, earlier->second, false};
    }
    return std::nullopt;
}

void ClassServer::Impl::sendWords(const HttpRequest& request, const HttpReplyPtr& reply) {
    const ClassPtr served = classWithCode(request.param("class"));
    if (!served) {
        reply->send(refuse(request, 403, "wrong class code"));
        return;
    }
    HttpResponse response;
    // A list the teacher changes is fetched anew by the next page.
    response.setHeader("Cache-Control", "no-store");
    const ServedWordList list = classList(*served);
    if (list.bytes.empty()) {
        response.status = 404;
        response.body = "the class is taught the built-in words\n";
    } else {
        response.contentType = "text/csv; charset=utf-8";
        // What the page names with its upload: a page on plain HTTP has no hashing of its own.
        response.setHeader("X-Talmiro-List-Digest", list.digest);
        response.body = list.bytes;
    }
    reply->send(response);
}

bool ClassServer::Impl::teacherFormRefused(const HttpRequest& request, const HttpReplyPtr& reply,
                                           const ServedClass& served) {
    HttpResponse response;
    if (!sameOrigin(request)) {
        response = refuse(request, 403, "the request came from a page of another site");
    } else if (!signedIn(request, served)) {
        response = html(403, signInPage("Sign in first: the class's word list is the "
                                        "teacher's."));
        response.setHeader("Content-Security-Policy", kReportPagePolicy);
    } else {
        return false;
    }
    response.setHeader("Cache-Control", "no-store");
    reply->send(response);
    return true;
}

void ClassServer::Impl::showWordList(const HttpRequest& request, const HttpReplyPtr& reply,
                                     ServedClass& served, const ClassPages& pages) {
    if (othersClass(request, reply, served)) {
        return;
    }
    HttpResponse response;
    if (!signedIn(request, served)) {
        response = html(200, signInPage(""));
    } else {
        response = html(200, wordListPage(classList(served), "", pages.base));
    }
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    reply->send(response);
}

void ClassServer::Impl::checkSentList(const HttpRequest& request, const HttpReplyPtr& reply,
                                      ServedClass& served, const ClassPages& pages) {
    if (teacherFormRefused(request, reply, served)) {
        return;
    }
    const auto bytes = multipartFile(request.header("Content-Type"), request.body, "list");
    if (!bytes) {
        reply->send(refuse(request, 400, "no word-list file in the form"));
        return;
    }
    const ServedWordListRead read = checkServedWordList(*bytes, "the list sent");
    if (read.ok && settings_.school != nullptr) {
        // Kept where every server of the database finds it: the button that makes it the
        // class's may reach another of them.
        settings_.school->keepList(read.list.digest, read.list.title, read.list.bytes);
    }
    if (read.ok) {
        std::lock_guard lock(served.wordsMutex);
        // A few at a time: a teacher compares a list or two, not hundreds.
        if (served.sentLists.size() >= 8) {
            served.sentLists.clear();
        }
        served.sentLists[read.list.digest] = read.list;
    }
    HttpResponse response =
        html(read.ok ? 200 : 422, checkedListPage("the list sent", read, pages.base));
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    reply->send(response);
}

void ClassServer::Impl::useSentList(const HttpRequest& request, const HttpReplyPtr& reply,
                                    ServedClass& served, const ClassPages& pages) {
    if (teacherFormRefused(request, reply, served)) {
        return;
    }
    const std::string digest = formValue(request.body, "list");
    std::unique_lock lock(served.wordsMutex);
    const auto found = served.sentLists.find(digest);
    std::optional<ServedWordList> waiting;
    if (found != served.sentLists.end()) {
        waiting = found->second;
    }
    lock.unlock();
    if (!waiting && settings_.school != nullptr && !listCopyPath(digest).empty()) {
        waiting = settings_.school->wordList(digest);
    }
    if (!waiting) {
        reply->send(refuse(request, 409, "that list is no longer waiting: send it again"));
        return;
    }
    const ServedWordList list = *waiting;
    // Kept first: the class is never taught a list a restart would forget.
    const std::string problem =
        served.services->keepClassList ? served.services->keepClassList(list) : "";
    HttpResponse response;
    const ServedWordList before = problem.empty() ? ServedWordList{} : classList(served);
    lock.lock();
    if (problem.empty()) {
        if (!served.words.bytes.empty()) {
            served.taughtBefore[served.words.digest] = served.words.title;
        }
        served.words = list;
        served.sentLists.erase(digest);
        response = html(200, wordListPage(list, "It is the class's list now.", pages.base));
    } else {
        response = html(500, wordListPage(before,
                                          "The list could not be kept, and the class keeps its "
                                          "list: " +
                                              problem,
                                          pages.base));
    }
    lock.unlock();
    log_(problem.empty() ? "the teacher made " + loggable(list.title) + " the class's list (" +
                               list.digest + ")"
                         : "the teacher's list could not be kept: " + problem);
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    reply->send(response);
}

void ClassServer::Impl::lessonStarted(const HttpRequest& request, const HttpReplyPtr& reply) {
    const ClassPtr served = classWithCode(request.param("class"));
    if (!served) {
        reply->send(refuse(request, 403, "wrong class code"));
        return;
    }
    // The page names the student once the lesson has them; an older page does not.
    const std::string login = request.param("login");
    const std::string section = request.param("section");
    std::string line = "a lesson started at " + request.remoteAddress;
    if (!login.empty()) {
        line = loggable(login.substr(0, 40)) +
               (section.empty() ? "" : " (" + loggable(section.substr(0, 40)) + ")") +
               " logged in at " + request.remoteAddress;
        starts_.started(served->id, login, section, request.remoteAddress);
    }
    if (!served->name.empty()) {
        line += " for the class " + loggable(served->name);
    }
    log_(line);
    HttpResponse response;
    response.status = 204;
    reply->send(response);
}

void ClassServer::Impl::receiveScores(const HttpRequest& request, const HttpReplyPtr& reply) {
    // A page that kept the lesson's replies sends them after the score file, `details` bytes
    // of the record's word lines; an older page sends the file alone.
    std::string_view scores = request.body;
    SaveRecord sent;
    std::string detailsProblem;
    if (request.hasParam("details")) {
        const std::string given = request.param("details");
        const bool number = !given.empty() && given.size() < 10 &&
                            given.find_first_not_of("0123456789") == std::string::npos;
        const std::size_t detailBytes = number ? std::stoul(given) : 0;
        if (!number || detailBytes > scores.size()) {
            reply->send(refuse(request, 400, "the details are longer than the upload"));
            return;
        }
        // Replies that do not read leave the score file stored and its record without them.
        detailsProblem = readUploadDetails(scores.substr(scores.size() - detailBytes), sent);
        scores.remove_suffix(detailBytes);
    }
    std::optional<SchoolClass> row;
    const ClassPtr served = classWithCode(request.param("class"), &row);
    if (!served) {
        // Renewed since its headers were checked.
        reply->send(refuse(request, 403, "wrong class code"));
        return;
    }
    const UploadCheck check = served->services->checkUpload(scores);
    if (!check.accepted()) {
        reply->send(refuse(request, 400, "not a score file: " + check.reason));
        return;
    }
    const auto now = Clock::now();
    // Names are the class's own: two classes may each have an ANNA. On the school's database
    // the count is every server's.
    const std::string nameKey = "name " + std::to_string(served->id) + " " + check.fileName;
    StoreFacts facts;
    if (sharedUploads_) {
        const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
        facts.uploadsOfNameLastHour = static_cast<int>(sharedUploads_->count(
            nameKey, now_ms, nearLimit(settings_.limits.uploadsPerNamePerHour)));
    } else {
        facts.uploadsOfNameLastHour = nameUploads_.count(nameKey, now);
    }
    facts.maxUploadsOfNamePerHour = settings_.limits.uploadsPerNamePerHour;
    const UploadDecision decision = decideStore(facts);
    if (!decision.accepted()) {
        reply->send(refuse(request, decision.status, decision.reason));
        return;
    }
    if (sharedUploads_) {
        sharedUploads_->add(nameKey, kNameWindow_ms);
    } else {
        nameUploads_.add(nameKey, now);
    }

    // On the school's database the start is read, and the note kept, in the upload's own
    // transaction.
    const std::string startedAt =
        check.loginName.empty() || settings_.school != nullptr
            ? ""
            : starts_.startedFrom(served->id, check.loginName, check.section);
    const bool closedTab = request.param("closed") == "1";
    SaveRecord record = std::move(sent);
    record.scoreFileName = check.fileName;
    record.scoreFileDigest = sha256Digest(scores);
    // Checked before the body was read; a list the teacher has replaced since is still the
    // one this lesson was taught.
    record.list = uploadedList(request, *served, row ? &*row : nullptr)
                      .value_or(ListIdentity{request.param("list"), "", false});
    record.display = "browser";
    record.arrivedAt = arrivalTime();
    record.sender = request.remoteAddress;
    if (closedTab) {
        record.ending = LessonEnding::PageClosed;
    }
    const std::string from = request.remoteAddress;
    const std::size_t size = scores.size();
    const std::string method = request.method;
    const std::string path = request.path;
    StoreRequest store;
    store.fileName = check.fileName;
    store.bytes = std::string(scores);
    store.services = served->services;
    store.orderKey = std::to_string(served->id) + "\n" + check.fileName;
    if (settings_.school != nullptr) {
        auto keep = std::make_shared<ResultToKeep>();
        keep->classId = served->id;
        keep->fileName = check.fileName;
        keep->scoreFile = std::string(scores);
        keep->saveRecord = saveRecordText(record);
        keep->loginName = check.loginName;
        keep->section = check.section;
        keep->arrived_s = std::time(nullptr);
        keep->sender = request.remoteAddress;
        keep->scoreFolder = served->folder;
        store.row = std::move(keep);
        store.kept = std::make_shared<DatabaseKeep>();
    }
    // Written beside the score file in its group, so that its syncs are shared with the
    // group's; read by `done` on the committer's thread once the group is through.
    auto recordProblem = std::make_shared<std::string>();
    if (served->services->storeRecord) {
        store.record = std::make_shared<const SaveRecord>(record);
        store.recordProblem = recordProblem;
    }
    store.done = [this, served, reply, check, closedTab, from, size, startedAt, method, path,
                  recordProblem, detailsProblem, kept = store.kept](
                     const StoreOutcome& outcome, bool confirmed, const std::string& syncProblem) {
        HttpRequest asked;
        asked.method = method;
        asked.path = path;
        asked.remoteAddress = from;
        if (!outcome.stored()) {
            HttpResponse response =
                refuse(asked, stopping_ || outcome.retryLater ? 503 : 500,
                       "could not store " + check.fileName + ": " + outcome.problem);
            if (outcome.retryLater) {
                response.setHeader("Retry-After", "5");
            }
            reply->send(response);
            return;
        }
        served->reports.changed();
        served->folderBytes += static_cast<long long>(size);
        if (!confirmed) {
            // In place, but the disk has not said it is kept: the page keeps its own copy.
            log_("stored " + check.fileName + " from " + from +
                 ", but the disk did not confirm it: " + syncProblem);
            HttpResponse response;
            response.status = 500;
            response.body = "stored as " + check.fileName + ", but the disk did not confirm it (" +
                            syncProblem + "): keep your copy\n";
            reply->send(response);
            return;
        }
        std::string line = "received " + check.fileName + " from " + from;
        if (!detailsProblem.empty()) {
            log_("the replies sent with " + check.fileName + " from " + from + " do not read (" +
                 detailsProblem + "): its record is kept without them");
        }
        if (!recordProblem->empty()) {
            // The score file is kept; the report reads it as one of the built-in list.
            log_("the record of " + check.fileName + " from " + from +
                 " could not be kept: " + *recordProblem);
        }
        if (closedTab) {
            line = loggable(check.loginName) + " (" + loggable(check.section) +
                   ") closed the lesson at word " + std::to_string(check.wordsReached) + ": " +
                   line;
        }
        if (!outcome.backupName.empty()) {
            line += " (the earlier file is kept as " + outcome.backupName + ")";
        }
        const std::string started = kept ? kept->startedFrom : startedAt;
        if (!started.empty() && started != from) {
            line += "; the lesson started at " + started;
        }
        if (!kept && !started.empty()) {
            starts_.noteSender(served->id, check.fileName,
                               started != from
                                   ? senderNoteText(check.fileName, from, check.loginName, started)
                                   : "");
        }
        if (!served->name.empty()) {
            line += " for the class " + loggable(served->name);
        }
        log_(line);
        HttpResponse response;
        response.status = 201;
        response.body = "stored as " + check.fileName + "\n";
        reply->send(response);
    };
    if (!served->committer->submit(std::move(store))) {
        HttpResponse response =
            refuse(request, 503, "too many uploads at once: send the file again in a moment");
        response.setHeader("Retry-After", "2");
        reply->send(response);
    }
}

bool ClassServer::Impl::classClosed(const ServedClass& served, const SchoolClass* row) {
    if (settings_.school == nullptr) {
        return false;
    }
    const auto found =
        row != nullptr ? std::optional(*row) : settings_.school->classById(served.id);
    return !found || found->closed;
}

std::optional<Teacher> ClassServer::Impl::sessionTeacher(const HttpRequest& request) {
    if (settings_.school == nullptr) {
        return std::nullopt;
    }
    for (const std::string& token : cookieValues(request, sessionCookieName())) {
        auto teacher = settings_.school->sessionTeacher(token, std::time(nullptr));
        if (teacher) {
            return teacher;
        }
    }
    return std::nullopt;
}

bool ClassServer::Impl::othersClass(const HttpRequest& request, const HttpReplyPtr& reply,
                                    const ServedClass& served) {
    // With every class served, another teacher's class is not found at all.
    if (settings_.school == nullptr || everyClass() || signedIn(request, served)) {
        return false;
    }
    const auto teacher = sessionTeacher(request);
    if (!teacher) {
        return false;
    }
    HttpResponse response = html(403, othersClassPage(*teacher));
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    reply->send(response);
    return true;
}

void ClassServer::Impl::teacherClasses(const HttpRequest& request, const HttpReplyPtr& reply) {
    const auto teacher = sessionTeacher(request);
    HttpResponse response =
        html(200, teacher ? classesPage(*teacher, settings_.school->classesOf(teacher->id),
                                        settings_.school->wordListTitles(), "")
                          : signInPage(""));
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    reply->send(response);
}

void ClassServer::Impl::createClass(const HttpRequest& request, const HttpReplyPtr& reply) {
    const auto teacher = sameOrigin(request) ? sessionTeacher(request) : std::nullopt;
    if (!teacher) {
        HttpResponse response =
            sameOrigin(request)
                ? html(403, signInPage("Sign in first: classes are made by their "
                                       "teacher."))
                : refuse(request, 403, "the request came from a page of another site");
        response.setHeader("Cache-Control", "no-store");
        response.setHeader("Content-Security-Policy", kReportPagePolicy);
        reply->send(response);
        return;
    }
    ClassForm form;
    form.name = trimmed(formValue(request.body, "name"));
    form.section = trimmed(formValue(request.body, "section"));
    form.listDigest = formValue(request.body, "list");
    form.folderName = trimmed(formValue(request.body, "folder"));
    std::string problem;
    if (form.name.empty() || form.name.size() > 80) {
        problem = "Give the class a name of at most 80 characters.";
    } else if (form.section.size() > 40) {
        problem = "A section is at most 40 characters.";
    } else if (!form.listDigest.empty() && (listCopyPath(form.listDigest).empty() ||
                                            !settings_.school->wordList(form.listDigest))) {
        problem = "That word list is not kept on this server: choose one of the list.";
    }
    CreatedClass created;
    if (problem.empty()) {
        SchoolClass wanted;
        wanted.teacherId = teacher->id;
        wanted.name = form.name;
        wanted.section = form.section;
        wanted.listDigest = form.listDigest;
        created = createClassUnder(*settings_.school, settings_.classesRoot, wanted,
                                   form.folderName, std::time(nullptr));
        problem = created.problem;
    }
    if (!problem.empty()) {
        HttpResponse response =
            html(422, classesPage(*teacher, settings_.school->classesOf(teacher->id),
                                  settings_.school->wordListTitles(), problem, form));
        response.setHeader("Cache-Control", "no-store");
        response.setHeader("Content-Security-Policy", kReportPagePolicy);
        reply->send(response);
        return;
    }
    log_(loggable(teacher->name) + " made the class " + loggable(created.schoolClass.name) +
         " in " + loggable(created.schoolClass.scoreFolder));
    // Its page shows the students' address first.
    HttpResponse response = redirect(classPagesAddress(created.schoolClass.id) + "class");
    response.setHeader("Cache-Control", "no-store");
    reply->send(response);
}

void ClassServer::Impl::classSettings(const HttpRequest& request, const HttpReplyPtr& reply,
                                      const ServedClass& schoolClass, const TeacherPath& at) {
    const bool post = request.method == "POST";
    if (settings_.school == nullptr) {
        reply->send(refuse(request, 404, "no such page"));
        return;
    }
    if (othersClass(request, reply, schoolClass) ||
        (post && teacherFormRefused(request, reply, schoolClass))) {
        return;
    }
    HttpResponse response;
    if (!signedIn(request, schoolClass)) {
        response = html(200, signInPage(""));
    } else {
        std::string message;
        SchoolClass served = *settings_.school->classById(schoolClass.id);
        if (at.rest == "class/renew") {
            served.classCode = settings_.school->renewClassCode(served.id);
            message = "A new class code: the links given out before no longer work.";
            log_("the code of the class " + loggable(served.name) +
                 " was renewed: links given out before no longer work");
        } else if (at.rest == "class/settings") {
            const std::string days = trimmed(formValue(request.body, "retention"));
            int retention = 0;
            const auto [end, error] =
                std::from_chars(days.data(), days.data() + days.size(), retention);
            if (!days.empty() && (error != std::errc() || end != days.data() + days.size() ||
                                  retention < 0 || retention > 3650)) {
                message = "The days must be a whole number from 0 to 3650: nothing changed.";
            } else {
                served.capitals = formValue(request.body, "capitals") == "1";
                served.speech = formValue(request.body, "speech") == "1";
                served.closed = formValue(request.body, "closed") == "1";
                served.retentionDays = retention;
                settings_.school->updateClass(served);
                message = "The class's settings are kept.";
                log_("the settings of the class " + loggable(served.name) +
                     " changed: " + (served.closed ? "closed" : "open") + ", capitals " +
                     (served.capitals ? "on" : "off") + ", speech " +
                     (served.speech ? "on" : "off") + ", retention " +
                     std::to_string(served.retentionDays) + " days");
            }
        }
        const std::string origin =
            std::string(tls_ ? "https://" : "http://") + loggable(request.header("Host"));
        response = html(200, classSettingsPage(served, origin, message, at.pages.base));
    }
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    reply->send(response);
}

void ClassServer::Impl::teachers(const HttpRequest& request, const HttpReplyPtr& reply) {
    const bool post = request.method == "POST";
    const auto teacher =
        settings_.school != nullptr && sameOrigin(request) ? sessionTeacher(request) : std::nullopt;
    if (!teacher || !teacher->administrator) {
        HttpResponse response =
            refuse(request, 403, "the school's teachers are for an administrator: sign in first");
        response.setHeader("Cache-Control", "no-store");
        reply->send(response);
        return;
    }
    HttpResponse response;
    if (post) {
        const std::string name = trimmed(formValue(request.body, "name"));
        const AddedTeacher added =
            name.size() > 80
                ? AddedTeacher{{}, "", "a name is at most 80 characters"}
                : settings_.school->addTeacher(
                      name, formValue(request.body, "administrator") == "1", std::time(nullptr));
        response = html(added.problem.empty() ? 201 : 409,
                        teachersPage(settings_.school->teachers(), added.problem, &added));
        if (added.problem.empty()) {
            log_(loggable(teacher->name) + " added the teacher " + loggable(name));
        }
    } else {
        response = html(200, teachersPage(settings_.school->teachers(), ""));
    }
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    reply->send(response);
}

bool ClassServer::Impl::signedIn(const HttpRequest& request, const ServedClass& schoolClass) {
    if (settings_.school != nullptr) {
        // Only the class's own teacher: another teacher's session opens nothing of it.
        const auto teacher = sessionTeacher(request);
        const auto served = settings_.school->classById(schoolClass.id);
        return teacher && served && served->teacherId == teacher->id;
    }
    // Any of them: a cookie set beside the server's own cannot hide it.
    bool open = false;
    for (const std::string& token : cookieValues(request, sessionCookieName())) {
        open |= sessions_.isOpen(token, TeacherSessions::Clock::now());
    }
    return open;
}

void ClassServer::Impl::signIn(const HttpRequest& request, const HttpReplyPtr& reply) {
    if (!sameOrigin(request)) {
        HttpResponse response =
            refuse(request, 403, "the request came from a page of another site");
        response.setHeader("Cache-Control", "no-store");
        reply->send(response);
        return;
    }
    const auto now = WrongTryBrake::Clock::now();
    const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    const std::string code = trimmed(formValue(request.body, "code"));
    std::optional<Teacher> teacher;
    if (settings_.school != nullptr) {
        teacher = settings_.school->teacherWithCode(code);
    }
    if (settings_.school != nullptr ? !teacher : !sameSecret(code, settings_.teacherCode)) {
        const auto wait = settings_.school != nullptr
                              ? std::chrono::milliseconds(
                                    settings_.school->brakeWait_ms(request.remoteAddress, now_ms))
                              : teacherBrake_.waitFor(request.remoteAddress, now);
        HttpResponse response;
        if (wait > WrongTryBrake::Clock::duration::zero()) {
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
            response = html(429, signInPage("Too many wrong codes: wait " +
                                            std::to_string(seconds) + " s and try again."));
            response.setHeader("Retry-After", std::to_string(seconds));
        } else {
            if (settings_.school != nullptr) {
                settings_.school->wrongTry(request.remoteAddress, now_ms);
            } else {
                teacherBrake_.wrongTry(request.remoteAddress, now);
            }
            response = html(403, signInPage("That is not the teacher's code."));
        }
        refusals_.note(request.remoteAddress + " teacher",
                       "wrong teacher's code from " + request.remoteAddress);
        response.setHeader("Cache-Control", "no-store");
        response.setHeader("Content-Security-Policy", kReportPagePolicy);
        reply->send(response);
        return;
    }
    // The right code is always taken, even from an address that is being braked.
    std::string token;
    if (settings_.school != nullptr) {
        settings_.school->rightTry(request.remoteAddress);
        token = settings_.school->openSession(teacher->id, std::time(nullptr));
    } else {
        teacherBrake_.rightTry(request.remoteAddress);
        token = sessions_.open(now);
    }
    // The browser forgets the cookie when the server does the session.
    const auto maxAge = std::chrono::seconds(kTeacherSessionLifetimeHours).count();
    std::string cookie = sessionCookieName() + "=" + token +
                         (tls_ ? "; Path=/" : "; Path=/report") +
                         "; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; SameSite=Strict";
    if (tls_ || request.httpsAtProxy) {
        cookie += "; Secure";
    }
    HttpResponse response = redirect("/report/");
    response.setHeader("Set-Cookie", cookie);
    response.setHeader("Cache-Control", "no-store");
    log_((teacher ? loggable(teacher->name) : std::string("the teacher")) + " signed in from " +
         request.remoteAddress);
    reply->send(response);
}

void ClassServer::Impl::signOut(const HttpRequest& request, const HttpReplyPtr& reply) {
    if (!sameOrigin(request)) {
        reply->send(refuse(request, 403, "the request came from a page of another site"));
        return;
    }
    for (const std::string& token : cookieValues(request, sessionCookieName())) {
        if (settings_.school != nullptr) {
            settings_.school->closeSession(token);
        } else {
            sessions_.close(token);
        }
    }
    HttpResponse response = redirect("/report/");
    response.setHeader("Set-Cookie", sessionCookieName() + "=" +
                                         (tls_ ? "; Path=/; Secure" : "; Path=/report") +
                                         "; Max-Age=0; HttpOnly; SameSite=Strict");
    response.setHeader("Cache-Control", "no-store");
    log_("the teacher signed out from " + request.remoteAddress);
    reply->send(response);
}

std::string ClassServer::Impl::senderNotes(ServedClass& served) {
    const std::vector<std::string> kept = starts_.senderNotes(served.id);
    if (kept.empty()) {
        return "";
    }
    std::string notes =
        "<section class=\"other-machine\"><h2>Results sent from another machine</h2><ul>\n";
    for (const std::string& note : kept) {
        notes += "<li>" + escapeHtml(note) + "</li>\n";
    }
    return notes + "</ul></section>\n";
}

void ClassServer::Impl::showReport(const HttpRequest& request, const HttpReplyPtr& reply,
                                   ServedClass& served, const ClassPages& pages) {
    if (othersClass(request, reply, served)) {
        return;
    }
    if (!signedIn(request, served)) {
        HttpResponse response = html(200, signInPage(""));
        response.setHeader("Cache-Control", "no-store");
        response.setHeader("Content-Security-Policy", kReportPagePolicy);
        reply->send(response);
        return;
    }
    const std::string base = escapeHtml(pages.base);
    // Held until the report is built: the class's report cache answers on its own thread.
    ClassPtr keep = servedClass(served.id);
    served.reports.request([this, reply, base, pages,
                            keep](std::shared_ptr<const ClassReport> report) {
        HttpResponse response;
        if (!report) {
            response = HttpResponse{
                503, "text/plain; charset=utf-8", "the server is stopping\n", {}, true};
        } else if (!report->folderProblem.empty()) {
            response = html(503,
                            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                            "<title>Class report: the score folder cannot be read</title>"
                            "</head><body>\n<h1>The score folder cannot be read</h1>\n<p>" +
                                escapeHtml(report->folderProblem) +
                                "</p>\n<p>No results are shown until it can be read again; "
                                "the files in it are not touched.</p>\n</body></html>\n");
        } else {
            response = html(
                200, withSignOut(
                         report->page,
                         "<p class=\"word-list\">" +
                             std::string(everyClass()
                                             ? "<a href=\"/report/\">All your classes</a> &middot; "
                                             : "") +
                             "<a href=\"" + base +
                             "words\">The class's word list</a> &middot; <a href=\"" + base +
                             "roster\">The class's roster</a>" +
                             (settings_.school != nullptr
                                  ? " &middot; <a href=\"" + base +
                                        "class\">The class's code and settings</a>"
                                  : std::string()) +
                             "</p>\n" + (keep ? senderNotes(*keep) : std::string())));
        }
        response.setHeader("Cache-Control", "no-store");
        response.setHeader("Content-Security-Policy", kReportPagePolicy);
        reply->send(response);
    });
}

void ClassServer::Impl::sendCsv(const HttpRequest& request, const HttpReplyPtr& reply,
                                ServedClass& served, const std::string& name) {
    if (!signedIn(request, served)) {
        HttpResponse response =
            refuse(request, 403, "the class's results are for the teacher: sign in first");
        response.setHeader("Cache-Control", "no-store");
        reply->send(response);
        return;
    }
    served.reports.request([reply, name](std::shared_ptr<const ClassReport> report) {
        HttpResponse response;
        response.setHeader("Cache-Control", "no-store");
        if (!report || !report->folderProblem.empty()) {
            response.status = 503;
            response.body = report
                                ? "the score folder cannot be read: " + report->folderProblem + "\n"
                                : "the server is stopping\n";
        } else {
            response.setHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
            response.contentType = "text/csv; charset=utf-8";
            response.body = name == kStudentsCsvName ? report->studentsCsv : report->wordsCsv;
        }
        reply->send(response);
    });
}

ClassServer::ClassServer(ServerSettings settings, ScoreServices services, EventLog log)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(services), std::move(log))) {}
ClassServer::~ClassServer() = default;
std::string ClassServer::listen() {
    return impl_->listen();
}
int ClassServer::port() const {
    return impl_->port();
}
bool ClassServer::usesTls() const {
    return impl_->usesTls();
}
void ClassServer::serve() {
    impl_->serve();
}
void ClassServer::stop() {
    impl_->stop();
}

}  // namespace talmiro
