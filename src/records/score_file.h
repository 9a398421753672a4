// The score file's writer. Its format (names, zones, texts, limits) is in score_file_format.h,
// the meaning of a failed system call in system_errors.h.
#pragma once

#include "records/score_file_format.h"
#include "records/system_errors.h"
