/*
 * Builds the start of a log entry with the console's own numberText, so that a number in the log
 * has the same form, leading blank included, as one on the screen.
 */
#include "data/result_log.h"

#include "console/console.h"

namespace talmiro {

std::string resultLogLead(int index) {
    return numberText(index) + ".";
}

}  // namespace talmiro
