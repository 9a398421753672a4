// The class server's roster routes: the teacher's roster pages (GET and POST /report/roster,
// POST /report/roster/apply) behind the teacher's sign-in and the same-origin check, the
// student's list of names (GET api/roster) and PIN check (POST api/roster), and the roster's
// say on each upload (a login not on the roster, or a wrong PIN, is refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/access_codes.h"
#include "server/http_layer.h"
#include "server/roster_services.h"
#include "server/score_services.h"

namespace talmiro {

// Where a request's teacher pages are: under `base`, of the class `classId` its address names
// (none: the server's one class).
struct ClassPages {
    std::string base = "/report/";
    std::optional<std::int64_t> classId;
};

// What the routes ask of the server around them.
struct RosterRouteHooks {
    std::function<bool(const HttpRequest& request)> sameOrigin;
    // The class whose roster the teacher's request may see and change (`addressed`: the class
    // its address names); nullopt when no teacher is signed in for it.
    std::function<std::optional<std::int64_t>(const HttpRequest& request,
                                              std::optional<std::int64_t> addressed)>
        teacherClass;
    // The class a student's class code opens; nullopt for none.
    std::function<std::optional<std::int64_t>(const std::string& classCode)> studentClass;
    std::function<UploadCheck(std::string_view bytes)> checkUpload;
    // A refusal as the server words and logs it.
    std::function<HttpResponse(const HttpRequest& request, int status, const std::string& reason)>
        refuse;
    std::function<void(const std::string& line)> log;
};

// The body a roster form may have: the file and the form's own lines.
inline constexpr std::size_t kMaxRosterFormBytes = 256 * 1024 + 8 * 1024;
// The apply form carries the checked file as hex digits: twice its bytes, and the form's own.
inline constexpr std::size_t kMaxRosterApplyBytes = 2 * 256 * 1024 + 8 * 1024;

class RosterRoutes {
public:
    RosterRoutes(RosterServices services, RosterRouteHooks hooks);

    // True when the request is one of the roster's and has been answered: its routes, and an
    // upload the class's roster refuses. False for everything else (an upload the roster takes
    // goes on to be stored).
    bool answer(const HttpRequest& request, const HttpReplyPtr& reply,
                const ClassPages& pages = {});
    // The largest body the roster's routes take; 0 for a request that is none of theirs.
    std::size_t maxBody(const HttpRequest& request, const ClassPages& pages = {}) const;

private:
    void showRoster(const HttpRequest& request, const HttpReplyPtr& reply, const ClassPages& pages);
    void checkSentRoster(const HttpRequest& request, const HttpReplyPtr& reply,
                         const ClassPages& pages);
    void applySentRoster(const HttpRequest& request, const HttpReplyPtr& reply,
                         const ClassPages& pages);
    void sendNames(const HttpRequest& request, const HttpReplyPtr& reply);
    void checkPin(const HttpRequest& request, const HttpReplyPtr& reply);
    bool uploadRefused(const HttpRequest& request, const HttpReplyPtr& reply);
    // The teacher's class, or the refusal sent.
    std::optional<std::int64_t> teacherOrRefused(const HttpRequest& request,
                                                 const HttpReplyPtr& reply, bool form,
                                                 const ClassPages& pages);
    // Empty when `loginName` (section) may send under `pin`; otherwise the refusal's status
    // and reason.
    std::optional<std::pair<int, std::string>> pickRefusal(const HttpRequest& request,
                                                           std::int64_t classId,
                                                           const std::string& loginName,
                                                           const std::string& section,
                                                           const std::string& pin);

    RosterServices services_;
    RosterRouteHooks hooks_;
    WrongTryBrake pinBrake_;
};

// The digest of a roster as the storage hands it back: what a summary was made against.
std::string rosterDigest(const std::vector<RosterEntry>& entries);

// The list of names the student's page shows, as JSON: each entry's display name, login name,
// section and whether a PIN is asked; never a PIN, never another class's names.
std::string namesJson(const std::vector<RosterEntry>& entries);

// Rosters kept in memory until the server stops: the class server's own while the storage
// under it keeps none.
RosterServices memoryRosterServices();

}  // namespace talmiro
