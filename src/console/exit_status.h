// The program's exit statuses: one meaning each, shared by the lesson and every command, so
// that a script or a class's launcher can tell the endings apart whichever command it ran.
#pragma once

namespace talmiro::exit_status {

// Done: the lesson ended from the teacher's menu or from outside with its scores saved, or a
// command did all it was asked.
inline constexpr int kOk = 0;

// The command ran and its answer is no: a word list that cannot be taught, a file it could not
// write, no score file to report on, a server stop that outlasted its bound.
inline constexpr int kNotDone = 1;

// Refused before anything ran: a bad command line, a score folder that cannot take score files,
// a word list that cannot be taught, no display, a part of the program that cannot be loaded.
inline constexpr int kRefused = 2;

// After the run-time error line (a score file that could not be written); for the report, a
// folder it could not read or a file it could not write.
inline constexpr int kRunError = 3;

// The display was lost for good (the connection to it broke), after the program saved what it
// must.
inline constexpr int kDisplayLost = 4;

// A program ended by a signal it did not survive: 128 + the signal's number, as a shell
// reports it.
inline constexpr int forSignal(int signal) {
    return 128 + signal;
}

}  // namespace talmiro::exit_status
