// The class server on the school's database.
//   talmiro_school_bench uploads [STUDENTS [ROUNDS]]  STUDENTS uploads released at once over
//       loopback (default 1000, all different students), each kept in the database in its
//       group's transaction and exported to the folder before its answer; median, p99, slowest
//       and the uploads lost. NODATABASE=1: the folder alone, as before the database.
//       NOFILES=1: the database alone, no file written (lost files not counted); NOSTORE=1:
//       neither, the HTTP side and the server's checks alone. The students are
//       talmiro_upload_clients in CLIENTS processes of their own (default 4), beside this
//       program; INPROCESS=1 runs them as threads of the server's own process instead.
//       WORKERS=N: the server's event-loop threads (default ServerLimits' own).
//   talmiro_school_bench uploads-reference [STUDENTS [ROUNDS]]  the same clients against a
//       bare libmicrohttpd server (its own thread pool accepting, WORKERS=N threads as above)
//       that answers every upload 201 as soon as its body is in: what the machine and the
//       clients take on their own. Then the clients' floor: each thread only connects, timed
//       from its process's release.
//   talmiro_school_bench classes [CLASSES [STUDENTS [ROUNDS]]]  CLASSES classes of STUDENTS
//       (default 100 of 10) on one server of every class, all their uploads released at once,
//       each to its class's code, from the client program as above (CLIENTS, INPROCESS): the
//       same figures, and the uploads lost from their class's folder or rows.
//   talmiro_school_bench report [RESULTS]  the report of a class of 30 among RESULTS (default
//       10,000) stored results, built from the database: median and slowest of 50 builds.
#include <microhttpd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <sstream>

#include "class_load.h"
#include "data/word_list_file.h"
#include "data/word_points.h"
#include "records/save_record.h"
#include "records/sha256.h"
#include "server/listening_socket.h"
#include "server/school_services.h"
#include "server/storage/sqlite_database.h"

using namespace talmiro;
using namespace talmiro::testing;

namespace {

std::unique_ptr<SchoolStore> openStore(const std::string& folder) {
    auto opened = storage::openSqliteDatabase(folder + "/talmiro.db");
    std::string problem;
    auto store =
        opened.database ? SchoolStore::open(std::move(opened.database), nullptr, problem) : nullptr;
    if (!store) {
        std::fprintf(stderr, "no database: %s%s\n", opened.problem.c_str(), problem.c_str());
        std::exit(2);
    }
    return store;
}

// What the client program's uploads were answered, by index.
struct ClientAnswers {
    std::vector<int> statuses;  // -1: no answer
    std::vector<double> milliseconds;
    int reportFetches = 0;
};

// Upload i (files[i]) sent to urls[i % urls.size()] by the client program in processes of
// its own, all released at once; with a teacher's code the report is fetched meanwhile.
// `connectOnly`: each client only connects (its time is its release to its connection).
ClientAnswers sendFromOutside(const std::vector<std::string>& files,
                              const std::vector<std::string>& urls, int processes,
                              const std::string& teacherCode, bool connectOnly = false) {
    TempDirectory uploads;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ofstream(uploads.path() / std::to_string(i), std::ios::binary) << files[i];
    }
    const std::string clients =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "talmiro_upload_clients")
            .string();
    std::string command = clients + " --files=" + uploads.path().string() +
                          " --processes=" + std::to_string(processes);
    for (const std::string& url : urls) {
        command += " --to=" + url;
    }
    if (!teacherCode.empty()) {
        command += " --teacher-code=" + teacherCode;
    }
    if (connectOnly) {
        command += " --connect-only";
    }
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot run %s\n", clients.c_str());
        std::exit(2);
    }
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
        text.append(buffer, got);
    }
    if (::pclose(out) != 0) {
        std::fprintf(stderr, "%s failed\n", clients.c_str());
        std::exit(2);
    }
    ClientAnswers answers;
    answers.statuses.assign(files.size(), -1);
    answers.milliseconds.assign(files.size(), -1);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t index;
        int status;
        double milliseconds;
        if (std::sscanf(line.c_str(), "report pages %d", &answers.reportFetches) == 1) {
            continue;
        }
        if (std::sscanf(line.c_str(), "%zu %d %lf", &index, &status, &milliseconds) == 3 &&
            index < files.size()) {
            answers.statuses[index] = status;
            answers.milliseconds[index] = milliseconds;
        }
    }
    return answers;
}

// The uploads of `load` sent by the client program to the server on `port` at `path` (with
// `teacherCode`, the teacher's report fetched meanwhile); the answers' statuses and times.
ClassLoadOutcome runUploadClients(const ClassLoadFiles& load, int port, const std::string& path,
                                  int processes, const std::string& teacherCode,
                                  bool connectOnly = false) {
    ClassLoadOutcome outcome;
    outcome.students = static_cast<int>(load.files.size());
    const ClientAnswers answers =
        sendFromOutside(load.files, {"http://127.0.0.1:" + std::to_string(port) + path}, processes,
                        teacherCode, connectOnly);
    outcome.reportFetches = answers.reportFetches;
    for (std::size_t i = 0; i < answers.statuses.size(); ++i) {
        outcome.uploadMilliseconds.push_back(answers.milliseconds[i]);
        outcome.statuses[answers.statuses[i]]++;
        outcome.stored += answers.statuses[i] == 201 ? 1 : 0;
    }
    std::sort(outcome.uploadMilliseconds.begin(), outcome.uploadMilliseconds.end());
    return outcome;
}

// The class's uploads sent by the client program in processes of its own (the teacher's
// report fetched meanwhile), then the folder checked as runClassLoad does.
ClassLoadOutcome runClassLoadFromOutside(ServerFixture& server, int students, int processes) {
    const ClassLoadFiles load = classLoadFiles(students, students);
    ClassLoadOutcome outcome =
        runUploadClients(load, server.port(), server.uploadPath(), processes, kTeacherCode);
    checkClassLoadFolder(server.folder.path(), load, outcome);
    return outcome;
}

// The client program's processes: CLIENTS, else 4.
int clientProcesses() {
    const char* given = std::getenv("CLIENTS");
    return given != nullptr ? std::atoi(given) : 4;
}

int uploads(int students, int rounds) {
    const bool files = std::getenv("NOFILES") == nullptr && std::getenv("NOSTORE") == nullptr;
    const bool database = std::getenv("NODATABASE") == nullptr && std::getenv("NOSTORE") == nullptr;
    const bool inProcess = std::getenv("INPROCESS") != nullptr;
    const int processes = clientProcesses();
    ClassLoadOutcome all;
    int problems = 0;
    for (int round = 1; round <= rounds; ++round) {
        ServerFixture server;
        // A school's students come from many machines; here all come from one address.
        server.settings.limits.uploadsPerAddressPerMinute = 1 << 30;
        if (std::getenv("WORKERS")) {
            server.settings.limits.workers = std::atoi(std::getenv("WORKERS"));
        }
        const std::string scores = server.folder.path().string();
        const std::string data = scores + "/.talmiro";
        std::filesystem::create_directories(data);
        // Before the services, which must not outlive it.
        std::unique_ptr<SchoolStore> store;
        auto services = folderScoreServices(scores);
        if (!files) {
            services.store = [](const std::string&, std::string_view, FolderListing&) {
                return storedAtFinish([] { return StoreOutcome{}; });
            };
            services.storeRecord = nullptr;
            services.syncFolder = nullptr;
        }
        if (database) {
            store = openStore(data);
            const AddedTeacher teacher = store->addTeacher("Ms Rossi", false, std::time(nullptr));
            store->setTeacherCode(teacher.teacher.id, kTeacherCode);
            SchoolClass wanted;
            wanted.teacherId = teacher.teacher.id;
            wanted.name = "the school";
            wanted.scoreFolder = scores;
            wanted.classCode = kClassCode;
            const SchoolClass made = store->createClass(wanted, std::time(nullptr));
            server.settings.school = store.get();
            server.settings.classId = made.id;
            services = withSchoolDatabase(services, *store, made);
        }
        server.start(services);
        const ClassLoadOutcome outcome = inProcess
                                             ? runClassLoad(server, students, students)
                                             : runClassLoadFromOutside(server, students, processes);
        server.stop();
        // Its services note their last exports in the store, which goes before the fixture.
        server.server.reset();
        std::printf(
            "round %d: %d uploads, %d stored, %d lost, %d corrupted; median %.1f ms, "
            "p99 %.1f ms, slowest %.1f ms\n",
            round, outcome.students, outcome.stored, outcome.lost, outcome.corrupted,
            outcome.percentile(50), outcome.percentile(99), outcome.uploadMilliseconds.back());
        problems +=
            (files ? outcome.lost + outcome.corrupted : 0) + (outcome.students - outcome.stored);
        all.uploadMilliseconds.insert(all.uploadMilliseconds.end(),
                                      outcome.uploadMilliseconds.begin(),
                                      outcome.uploadMilliseconds.end());
    }
    std::sort(all.uploadMilliseconds.begin(), all.uploadMilliseconds.end());
    std::printf("all %zu uploads (%s; clients %s): median %.1f ms, p99 %.1f ms, slowest %.1f ms\n",
                all.uploadMilliseconds.size(),
                database && files ? "database"
                : database        ? "database alone"
                : files           ? "folder alone"
                                  : "neither: HTTP alone",
                inProcess ? "in the server's process"
                          : (std::to_string(processes) + " processes of their own").c_str(),
                all.percentile(50), all.percentile(99), all.uploadMilliseconds.back());
    return problems == 0 ? 0 : 1;
}

// The least a server can do with the same uploads: the same library and listening socket, its
// own thread pool accepting and reading every connection, each upload answered 201 as soon as
// its body is in, with nothing checked, kept or timed.
class ReferenceServer {
public:
    explicit ReferenceServer(int threads) {
        const ListeningSocket socket = listenOn("127.0.0.1", 0, ServerLimits{}.maxConnections);
        if (!socket.problem.empty()) {
            std::fprintf(stderr, "%s\n", socket.problem.c_str());
            std::exit(2);
        }
        port_ = socket.port;
        static const char kStored[] = "stored\n";
        stored_ = MHD_create_response_from_buffer(sizeof kStored - 1, const_cast<char*>(kStored),
                                                  MHD_RESPMEM_PERSISTENT);
        daemon_ = MHD_start_daemon(
            MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr,
            &ReferenceServer::answer, this, MHD_OPTION_LISTEN_SOCKET, socket.fd,
            MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(std::max(1, threads)),
            MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(ServerLimits{}.maxConnections + 16),
            MHD_OPTION_END);
        if (daemon_ == nullptr) {
            std::fprintf(stderr, "the reference server could not start\n");
            std::exit(2);
        }
    }
    ~ReferenceServer() {
        MHD_stop_daemon(daemon_);
        MHD_destroy_response(stored_);
    }
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;
    int port() const { return port_; }

private:
    static MHD_Result answer(void* self, MHD_Connection* connection, const char*, const char*,
                             const char*, const char*, size_t* dataSize, void** requestContext) {
        // The first call has the headers alone; the body comes in the calls after.
        if (*requestContext == nullptr) {
            *requestContext = self;
            return MHD_YES;
        }
        if (*dataSize > 0) {
            *dataSize = 0;
            return MHD_YES;
        }
        return MHD_queue_response(connection, 201, static_cast<ReferenceServer*>(self)->stored_);
    }

    int port_ = 0;
    MHD_Response* stored_ = nullptr;
    MHD_Daemon* daemon_ = nullptr;
};

// The same rounds of uploads against the reference server, then the clients' own connects.
int uploadsToReference(int students, int rounds) {
    const int processes = clientProcesses();
    const int threads =
        std::getenv("WORKERS") ? std::atoi(std::getenv("WORKERS")) : ServerLimits{}.workers;
    const ClassLoadFiles load = classLoadFiles(students, students);
    ClassLoadOutcome all;
    ClassLoadOutcome connects;
    int problems = 0;
    for (int round = 1; round <= rounds; ++round) {
        const ReferenceServer server(threads);
        const ClassLoadOutcome outcome =
            runUploadClients(load, server.port(), "/api/scores", processes, kTeacherCode);
        std::printf(
            "round %d: %d uploads, %d answered 201; median %.1f ms, p99 %.1f ms, "
            "slowest %.1f ms\n",
            round, outcome.students, outcome.stored, outcome.percentile(50), outcome.percentile(99),
            outcome.uploadMilliseconds.back());
        problems += outcome.students - outcome.stored;
        all.uploadMilliseconds.insert(all.uploadMilliseconds.end(),
                                      outcome.uploadMilliseconds.begin(),
                                      outcome.uploadMilliseconds.end());
        const ClassLoadOutcome connected =
            runUploadClients(load, server.port(), "/", processes, "", true);
        const auto reached = connected.statuses.find(0);
        problems +=
            connected.students - (reached == connected.statuses.end() ? 0 : reached->second);
        connects.uploadMilliseconds.insert(connects.uploadMilliseconds.end(),
                                           connected.uploadMilliseconds.begin(),
                                           connected.uploadMilliseconds.end());
    }
    std::sort(all.uploadMilliseconds.begin(), all.uploadMilliseconds.end());
    std::sort(connects.uploadMilliseconds.begin(), connects.uploadMilliseconds.end());
    std::printf(
        "all %zu uploads (the reference server, %d threads; clients %d processes of "
        "their own): median %.1f ms, p99 %.1f ms, slowest %.1f ms\n",
        all.uploadMilliseconds.size(), threads, processes, all.percentile(50), all.percentile(99),
        all.uploadMilliseconds.back());
    std::printf(
        "the clients' floor, %zu connects from their release: median %.1f ms, p99 %.1f "
        "ms, slowest %.1f ms\n",
        connects.uploadMilliseconds.size(), connects.percentile(50), connects.percentile(99),
        connects.uploadMilliseconds.back());
    return problems == 0 ? 0 : 1;
}

int classes(int classCount, int students, int rounds) {
    const bool inProcess = std::getenv("INPROCESS") != nullptr;
    const int processes = clientProcesses();
    ClassLoadOutcome all;
    int problems = 0;
    for (int round = 1; round <= rounds; ++round) {
        ServerFixture server;
        server.settings.limits.uploadsPerAddressPerMinute = 1 << 30;
        const std::string root = server.folder.path().string() + "/classes";
        const std::string data = server.folder.path().string() + "/data";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(data);
        std::unique_ptr<SchoolStore> store = openStore(data);
        const AddedTeacher teacher = store->addTeacher("Ms Rossi", false, std::time(nullptr));
        std::vector<SchoolClass> made;
        for (int c = 0; c < classCount; ++c) {
            SchoolClass wanted;
            wanted.teacherId = teacher.teacher.id;
            wanted.name = "class " + std::to_string(c);
            const CreatedClass created =
                createClassUnder(*store, root, wanted, "class-" + std::to_string(c), 0);
            if (!created.problem.empty()) {
                std::fprintf(stderr, "no class: %s\n", created.problem.c_str());
                return 2;
            }
            made.push_back(created.schoolClass);
        }
        server.settings.school = store.get();
        server.settings.roster = rosterServicesFor(*store);
        server.settings.classesRoot = root;
        server.settings.classServices = [&store](const SchoolClass& schoolClass) {
            return withSchoolDatabase(folderScoreServices(schoolClass.scoreFolder), *store,
                                      schoolClass);
        };
        server.start(folderScoreServices(root));

        // Upload u is class u % classCount's: the client program sends upload i to its i-th
        // address in turn.
        const int uploads = classCount * students;
        std::vector<std::string> files(static_cast<std::size_t>(uploads));
        for (int u = 0; u < uploads; ++u) {
            files[u] = scoreFile(loadLogin(u / classCount), "OPA", u % 97, u % 40, 48, loadTime(u));
        }
        std::vector<double> times(files.size(), -1);
        std::vector<int> statuses(files.size(), 0);
        if (inProcess) {
            std::latch ready(uploads + 1);
            std::vector<std::thread> threads;
            for (int u = 0; u < uploads; ++u) {
                threads.emplace_back([&, u] {
                    httplib::Client c = server.client();
                    c.set_connection_timeout(10, 0);
                    const std::string path =
                        "/api/scores?class=" +
                        made[static_cast<std::size_t>(u % classCount)].classCode;
                    ready.arrive_and_wait();
                    const auto begin = std::chrono::steady_clock::now();
                    auto result = c.Post(path.c_str(), files[u], "application/octet-stream");
                    times[u] = std::chrono::duration<double, std::milli>(
                                   std::chrono::steady_clock::now() - begin)
                                   .count();
                    statuses[u] = result ? result->status : -100 - static_cast<int>(result.error());
                });
            }
            ready.arrive_and_wait();
            for (std::thread& t : threads) {
                t.join();
            }
        } else {
            std::vector<std::string> urls;
            for (const SchoolClass& own : made) {
                urls.push_back("http://127.0.0.1:" + std::to_string(server.port()) +
                               "/api/scores?class=" + own.classCode);
            }
            const ClientAnswers answers = sendFromOutside(files, urls, processes, "");
            times = answers.milliseconds;
            statuses = answers.statuses;
        }
        server.stop();
        server.server.reset();
        // Each upload in its own class's folder (its file or a backup of its name) and rows.
        int stored = 0;
        int lost = 0;
        for (std::size_t c = 0; c < made.size(); ++c) {
            std::map<std::string, int> inFolder;
            for (const auto& entry : std::filesystem::directory_iterator(made[c].scoreFolder)) {
                if (entry.is_regular_file()) {
                    ++inFolder[fileContent(entry.path())];
                }
            }
            for (int s = 0; s < students; ++s) {
                const std::size_t u = static_cast<std::size_t>(s) * made.size() + c;
                stored += statuses[u] == 201 ? 1 : 0;
                lost += inFolder.count(files[u]) == 0 ? 1 : 0;
            }
        }
        std::size_t rows = 0;
        for (const SchoolClass& own : made) {
            const std::size_t kept = store->results(own.id).size();
            rows += kept;
            problems += kept == static_cast<std::size_t>(students) ? 0 : 1;
        }
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        ClassLoadOutcome outcome;
        outcome.uploadMilliseconds = sorted;
        std::printf(
            "round %d: %d classes of %d, %d uploads, %d stored, %zu rows, %d lost; median %.1f ms, "
            "p99 %.1f ms, slowest %.1f ms\n",
            round, classCount, students, uploads, stored, rows, lost, outcome.percentile(50),
            outcome.percentile(99), sorted.back());
        problems += lost + (uploads - stored);
        all.uploadMilliseconds.insert(all.uploadMilliseconds.end(), sorted.begin(), sorted.end());
    }
    std::sort(all.uploadMilliseconds.begin(), all.uploadMilliseconds.end());
    std::printf(
        "all %zu uploads (every class on one server; clients %s): median %.1f ms, p99 %.1f ms, "
        "slowest %.1f ms\n",
        all.uploadMilliseconds.size(),
        inProcess ? "in the server's process"
                  : (std::to_string(processes) + " processes of their own").c_str(),
        all.percentile(50), all.percentile(99), all.uploadMilliseconds.back());
    return problems == 0 ? 0 : 1;
}

// `withLists`: every result's record names a teacher's list kept in the database (the
// built-in words under a title of their own), so each build reads and parses it.
int report(int results, bool withLists) {
    TempDirectory folder;
    auto store = openStore(folder.path().string());
    const std::string listBytes = writeWordList(builtInWordTable(), "Week 1");
    const ListIdentity list{sha256Digest(listBytes), "Week 1", false};
    if (withLists) {
        store->keepList(list.digest, list.title, listBytes);
    }
    constexpr int kClassSize = 30;
    const int classes = (results + kClassSize - 1) / kClassSize;
    std::vector<SchoolClass> made;
    for (int c = 0; c < classes; ++c) {
        SchoolClass wanted;
        wanted.name = "class " + std::to_string(c);
        wanted.scoreFolder = folder.path().string() + "/class-" + std::to_string(c);
        made.push_back(store->createClass(wanted, std::time(nullptr)));
    }
    std::vector<ResultToKeep> batch;
    for (int r = 0; r < results; ++r) {
        ResultToKeep row;
        row.classId = made[static_cast<std::size_t>(r % classes)].id;
        const std::string login = "S" + std::to_string(r / classes);
        row.scoreFile = scoreFile(login, "OPA", r % 97, r % 40, 48, loadTime(r % 3600));
        row.fileName = scoreFileNameOnDisk(row.scoreFile);
        row.loginName = login;
        row.section = "OPA";
        row.arrived_s = std::time(nullptr);
        if (withLists) {
            SaveRecord record;
            record.scoreFileName = row.fileName;
            record.scoreFileDigest = sha256Digest(row.scoreFile);
            record.list = list;
            row.saveRecord = saveRecordText(record);
        }
        batch.push_back(std::move(row));
        if (batch.size() == 500 || r + 1 == results) {
            store->keepResults(batch);
            batch.clear();
        }
    }
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < 50; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        const ClassReport built = schoolClassReport(*store, made[7], "2026-12-25 10:00");
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
        bytes = built.page.size();
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "the report of a class of %zu among %d results%s (%zu bytes): median %.2f ms, "
        "slowest %.2f ms\n",
        store->results(made[7].id).size(), results, withLists ? ", each of a kept list" : "", bytes,
        times[times.size() / 2], times.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "uploads";
    if (mode == "classes") {
        return classes(argc > 2 ? std::atoi(argv[2]) : 100, argc > 3 ? std::atoi(argv[3]) : 10,
                       argc > 4 ? std::atoi(argv[4]) : 3);
    }
    if (mode == "uploads-reference") {
        return uploadsToReference(argc > 2 ? std::atoi(argv[2]) : 1000,
                                  argc > 3 ? std::atoi(argv[3]) : 3);
    }
    if (mode == "report") {
        return report(argc > 2 ? std::atoi(argv[2]) : 10000,
                      argc > 3 && std::strcmp(argv[3], "lists") == 0);
    }
    return uploads(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atoi(argv[3]) : 3);
}
