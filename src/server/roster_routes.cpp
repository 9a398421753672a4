/*
 * Answers the requests that concern a class's roster and leaves the others to the server around
 * it. A teacher's request passes the sign-in check, and for posts the origin check before it; a
 * sent file is first only compared with the stored roster, and a second post carrying the same
 * bytes replaces it. Students reach their class by its code, and the PIN check and the score
 * upload share one decision and one brake on wrong PINs. Storage is reached through the service
 * functions and the server's own checks and refusals through the hooks; an in-memory storage
 * stands at the end.
 */
#include "server/roster_routes.h"

#include <memory>

#include "console/pc_charset.h"
#include "console/utf8.h"
#include "records/save_record.h"
#include "report/class_page.h"
#include "server/report_access.h"
#include "server/request_fields.h"
#include "server/roster_file.h"
#include "server/roster_pages.h"
#include "server/word_list_pages.h"

namespace talmiro {

namespace {

constexpr std::size_t kMaxPinFormBytes = 1024;
// A student who mistypes their PIN twice is not braked; a run of guesses is.
constexpr int kFreeWrongPins = 3;

// Wraps a finished page for the teacher. The pages name students, so no-store keeps them out of
// caches.
HttpResponse html(int status, std::string page) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(page);
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    return response;
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 letter are negative and would pass
        // for control characters below. As unsigned they are 0x80 or more and are copied
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            static const char* hex = "0123456789abcdef";
            quoted += "\\u00";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 15];
        } else if (c == '<') {
            quoted += "\\u003c";  // never "</script>" wherever the text ends up
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The login as the score file holds it (PC codes), in UTF-8 as the roster has it.
std::string utf8Login(const std::string& pc) {
    std::string text;
    // Each byte is one PC character and may become several bytes of UTF-8. The roster lookup
    // compares strings exactly, so an upload's login and section must both pass through here
    // first.
    for (const char c : pc) {
        appendUtf8(text, pcToUnicode(static_cast<std::uint8_t>(c)));
    }
    return text;
}

// Login and section must both match exactly; the first match wins. The pointer leads into
// `roster`, so it holds only while that vector lives unchanged.
const RosterEntry* findEntry(const std::vector<RosterEntry>& roster, const std::string& loginName,
                             const std::string& section) {
    for (const RosterEntry& entry : roster) {
        if (entry.loginName == loginName && entry.section == section) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// The check page sends this digest out and the apply step computes it again, so a changed layout
// here makes forms already open fail to match. The order of entries counts. Only the presence of a
// PIN goes in, because the storage hands back no PINs.
std::string rosterDigest(const std::vector<RosterEntry>& entries) {
    std::string text;
    for (const RosterEntry& entry : entries) {
        text += entry.displayName + '\t' + entry.loginName + '\t' + entry.section + '\t' +
                entry.externalId + '\t' + (entry.hasPin ? "1" : "0") + '\n';
    }
    return sha256Digest(text);
}

// The external ID is left out of what students receive. An empty roster gives {"names":[]}.
std::string namesJson(const std::vector<RosterEntry>& entries) {
    std::string json = "{\"names\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RosterEntry& entry = entries[i];
        // The std::string is needed because two character pointers cannot be added; the comma
        // comes before each entry but the first.
        json += std::string(i == 0 ? "" : ",") + "{\"name\":" + jsonString(entry.displayName) +
                ",\"login\":" + jsonString(entry.loginName) +
                ",\"section\":" + jsonString(entry.section) +
                ",\"pin\":" + (entry.hasPin ? "true" : "false") + "}";
    }
    return json + "]}";
}

// The functions in `services` and `hooks` are called without a test for being set, so a caller
// fills them all in; an empty std::function throws when called.
RosterRoutes::RosterRoutes(RosterServices services, RosterRouteHooks hooks)
    : services_(std::move(services)), hooks_(std::move(hooks)), pinBrake_(kFreeWrongPins) {}

// Paths are matched whole, under the same base that answer() uses. A file of 256 KiB becomes
// 524288 hex digits, and the apply limit of 532480 bytes leaves 8192 for the digests and field
// names. Score uploads get 0 here, though answer() looks at them.
std::size_t RosterRoutes::maxBody(const HttpRequest& request, const ClassPages& pages) const {
    if (request.method != "POST") {
        return 0;
    }
    if (request.path == pages.base + "roster") {
        return kMaxRosterFormBytes;
    }
    if (request.path == pages.base + "roster/apply") {
        return kMaxRosterApplyBytes;
    }
    return request.path == "/api/roster" ? kMaxPinFormBytes : 0;
}

bool RosterRoutes::answer(const HttpRequest& request, const HttpReplyPtr& reply,
                          const ClassPages& pages) {
    const std::string& path = request.path;
    // HEAD takes the same path as GET.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    const std::string page = pages.base + "roster";
    const std::string apply = pages.base + "roster/apply";
    if (get && path == page) {
        showRoster(request, reply, pages);
    } else if (post && path == page) {
        checkSentRoster(request, reply, pages);
    } else if (post && path == apply) {
        applySentRoster(request, reply, pages);
    } else if (get && path == "/api/roster") {
        sendNames(request, reply);
    } else if (post && path == "/api/roster") {
        checkPin(request, reply);
    } else if (post && path == "/api/scores") {
        // The result is passed on rather than turned into true: false lets an upload the roster
        // has no objection to go on to the server.
        return uploadRefused(request, reply);
    } else if (path == page || path == apply || path == "/api/roster") {
        reply->send(
            hooks_.refuse(request, 405, "this address takes no " + loggable(request.method)));
    } else {
        return false;
    }
    return true;
}

// When this returns nullopt the reply has already been sent, so the caller must return without
// sending another. `form` is true for the posts, which must also come from the server's own pages.
std::optional<std::int64_t> RosterRoutes::teacherOrRefused(const HttpRequest& request,
                                                           const HttpReplyPtr& reply, bool form,
                                                           const ClassPages& pages) {
    if (form && !hooks_.sameOrigin(request)) {
        HttpResponse response =
            hooks_.refuse(request, 403, "the request came from a page of another site");
        response.setHeader("Cache-Control", "no-store");
        reply->send(response);
        return std::nullopt;
    }
    // The hook decides which class the teacher gets; the class in the address is only what was
    // asked for. Later steps use the returned id.
    const std::optional<std::int64_t> classId = hooks_.teacherClass(request, pages.classId);
    if (!classId) {
        reply->send(html(403, signInPage("Sign in first: the class's roster is the teacher's.")));
    }
    return classId;
}

void RosterRoutes::showRoster(const HttpRequest& request, const HttpReplyPtr& reply,
                              const ClassPages& pages) {
    if (const auto classId = teacherOrRefused(request, reply, false, pages)) {
        reply->send(html(200, rosterPage(services_.roster(*classId), "", pages.base)));
    }
}

void RosterRoutes::checkSentRoster(const HttpRequest& request, const HttpReplyPtr& reply,
                                   const ClassPages& pages) {
    const auto classId = teacherOrRefused(request, reply, true, pages);
    if (!classId) {
        return;
    }
    // The field name is that of the file input on the page's form.
    const auto bytes = multipartFile(request.header("Content-Type"), request.body, "roster");
    if (!bytes) {
        reply->send(hooks_.refuse(request, 400, "no roster file in the form"));
        return;
    }
    const RosterFileRead read = readRosterFile(*bytes);
    // The same copy of the roster serves the comparison and its digest, so the digest describes
    // exactly what the summary was made against.
    const std::vector<RosterEntry> current = services_.roster(*classId);
    const std::string digest = sha256Digest(*bytes);
    // A file with problems is answered with 422 and the page listing them. Nothing is stored in
    // either case.
    reply->send(html(read.ok() ? 200 : 422,
                     checkedRosterPage(read, rosterChanges(current, read.entries), *bytes, digest,
                                       rosterDigest(current), pages.base)));
}

// The checks run from the form inward: the bytes must match their digest, read as a roster, and
// meet the roster they were compared with. Any failure answers 409 and leaves the storage
// untouched.
void RosterRoutes::applySentRoster(const HttpRequest& request, const HttpReplyPtr& reply,
                                   const ClassPages& pages) {
    const auto classId = teacherOrRefused(request, reply, true, pages);
    if (!classId) {
        return;
    }
    // The form carries the file checked, so that any server may apply it; its digest says it is
    // the file whose changes the teacher saw.
    const std::string digest = formValue(request.body, "file");
    const std::optional<std::string> bytes = bytesOfHex(formValue(request.body, "content"));
    // Bad hex gives no bytes, and a missing digest is refused outright. Testing `bytes` first also
    // guards the dereference in the last condition.
    if (!bytes || digest.empty() || sha256Digest(*bytes) != digest) {
        reply->send(hooks_.refuse(request, 409,
                                  "that is not the roster file that was checked: send it again"));
        return;
    }
    // Only the bytes travel with the form, so the entries are read from them again.
    const RosterFileRead read = readRosterFile(*bytes);
    if (!read.ok()) {
        reply->send(
            hooks_.refuse(request, 409, "that roster file cannot be imported: send it again"));
        return;
    }
    const std::vector<RosterEntry>& entries = read.entries;
    // The summary the teacher saw was made against the roster of that moment.
    if (formValue(request.body, "roster") != rosterDigest(services_.roster(*classId))) {
        reply->send(hooks_.refuse(request, 409,
                                  "the class's roster has changed since the file was checked: "
                                  "send the file again to see what it changes now"));
        return;
    }
    // An empty string means success; any other text is the reason, which goes to both the log and
    // the page.
    const std::string problem = services_.replaceRoster(*classId, entries);
    if (!problem.empty()) {
        hooks_.log("the teacher's roster could not be kept: " + problem);
        reply->send(html(500, rosterPage(services_.roster(*classId),
                                         "The roster could not be kept, and the class keeps its "
                                         "roster: " +
                                             problem,
                                         pages.base)));
        return;
    }
    // The log gets the number of students and the file's digest, no names.
    hooks_.log("the teacher applied a roster of " + std::to_string(entries.size()) + " students (" +
               digest + ")");
    // The roster is read back from the storage, so the page shows what is kept, with PINs reduced
    // to yes or no.
    reply->send(html(
        200, rosterPage(services_.roster(*classId),
                        "The roster is applied: " + std::to_string(entries.size()) + " students.",
                        pages.base)));
}

void RosterRoutes::sendNames(const HttpRequest& request, const HttpReplyPtr& reply) {
    HttpResponse response;
    response.setHeader("Cache-Control", "no-store");
    const auto classId = hooks_.studentClass(request.param("class"));
    if (!classId) {
        reply->send(hooks_.refuse(request, 403, "wrong class code"));
        return;
    }
    response.contentType = "application/json";
    response.body = namesJson(services_.roster(*classId));
    reply->send(response);
}

// Both the PIN check and the upload ask here, so their wrong tries count together under one key. A
// class with an empty roster lets any login through.
std::optional<std::pair<int, std::string>> RosterRoutes::pickRefusal(const HttpRequest& request,
                                                                     std::int64_t classId,
                                                                     const std::string& loginName,
                                                                     const std::string& section,
                                                                     const std::string& pin) {
    const std::vector<RosterEntry> roster = services_.roster(classId);
    if (roster.empty()) {
        return std::nullopt;
    }
    const RosterEntry* entry = findEntry(roster, loginName, section);
    if (!entry) {
        return std::pair{403, loggable(loginName) + " (" + loggable(section) +
                                  ") is not on the class's roster: pick your name from the "
                                  "class's list, or ask the teacher"};
    }
    // Without a PIN on the entry, whatever was sent as `pin` is ignored and the brake is not
    // involved.
    if (!entry->hasPin) {
        return std::nullopt;
    }
    // Per address and student: one student's guesses never lock out the rest of the room.
    const std::string tries =
        request.remoteAddress + "\n" + std::to_string(classId) + "\n" + loginName + "\n" + section;
    const auto now = WrongTryBrake::Clock::now();
    // The wait is tested before the PIN, so during it even the right PIN gets 429. The same `now`
    // serves the test and the record of a wrong try.
    if (pinBrake_.waitFor(tries, now) > WrongTryBrake::Clock::duration::zero()) {
        return std::pair{429, std::string("too many wrong PINs: wait a moment and try again")};
    }
    if (!services_.pinMatches(classId, loginName, section, pin)) {
        pinBrake_.wrongTry(tries, now);
        return std::pair{403, std::string("that is not the PIN of ") + loggable(loginName) + " (" +
                                  loggable(section) + ")"};
    }
    // Reached only after a match, so the brake hears of a right try only for students who have a
    // PIN.
    pinBrake_.rightTry(tries);
    return std::nullopt;
}

// Lets the page test a pick before anything is sent. No sign-in is kept from it: the upload brings
// its PIN again and is checked afresh. Success is a bare 204.
void RosterRoutes::checkPin(const HttpRequest& request, const HttpReplyPtr& reply) {
    const auto classId = hooks_.studentClass(request.param("class"));
    if (!classId) {
        reply->send(hooks_.refuse(request, 403, "wrong class code"));
        return;
    }
    const std::string login = formValue(request.body, "login");
    const std::string section = formValue(request.body, "section");
    if (const auto refusal =
            pickRefusal(request, *classId, login, section, formValue(request.body, "pin"))) {
        HttpResponse response = hooks_.refuse(request, refusal->first, refusal->second);
        response.setHeader("Cache-Control", "no-store");
        reply->send(response);
        return;
    }
    HttpResponse response;
    response.status = 204;
    reply->send(response);
}

bool RosterRoutes::uploadRefused(const HttpRequest& request, const HttpReplyPtr& reply) {
    const auto classId = hooks_.studentClass(request.param("class"));
    if (!classId) {
        return false;  // the server's own checks answer it
    }
    // The login and section come from the uploaded record itself, not from the address. A body
    // that fails the check is left to the server, which answers it.
    const UploadCheck check = hooks_.checkUpload(request.body);
    if (!check.accepted()) {
        return false;
    }
    // The PIN comes as a request parameter, since the body is the score record.
    const auto refusal = pickRefusal(request, *classId, utf8Login(check.loginName),
                                     utf8Login(check.section), request.param("pin"));
    if (!refusal) {
        return false;
    }
    // The page keeps its copy and offers it to the student.
    reply->send(hooks_.refuse(request, refusal->first, refusal->second + ": keep your copy"));
    return true;
}

// The three functions share one store through the shared_ptr, which keeps it alive after this
// returns; copies of the returned services work on the same rosters. Each call holds the mutex
// throughout.
RosterServices memoryRosterServices() {
    struct Rosters {
        std::mutex mutex;
        std::map<std::int64_t, std::vector<RosterEntry>> byClass;
    };
    auto rosters = std::make_shared<Rosters>();
    RosterServices services;
    services.roster = [rosters](std::int64_t classId) {
        std::lock_guard lock(rosters->mutex);
        // Works on a copy, so clearing PINs below leaves the stored ones in place. An unknown
        // class gets an empty roster, which operator[] also adds to the map.
        std::vector<RosterEntry> entries = rosters->byClass[classId];
        for (RosterEntry& entry : entries) {
            // Must come before the clear, which would otherwise make every entry look as if it had
            // no PIN.
            entry.hasPin = !entry.pin.empty();
            entry.pin.clear();
        }
        return entries;
    };
    services.replaceRoster = [rosters](std::int64_t classId,
                                       const std::vector<RosterEntry>& entries) {
        std::lock_guard lock(rosters->mutex);
        // Keeps the entries with their PINs, which pinMatches needs, and drops the former list
        // whole.
        rosters->byClass[classId] = entries;
        return std::string();
    };
    services.pinMatches = [rosters](std::int64_t classId, const std::string& loginName,
                                    const std::string& section, const std::string& pin) {
        std::lock_guard lock(rosters->mutex);
        const RosterEntry* entry = findEntry(rosters->byClass[classId], loginName, section);
        // A student not on the roster never matches, while an entry without a PIN matches whatever
        // is given. The pointer is used under the lock, so no replacement can invalidate it.
        return entry != nullptr && (entry->pin.empty() || sameSecret(pin, entry->pin));
    };
    return services;
}

}  // namespace talmiro
