// The page's side of the browser backend (page_bridge.js), as C functions.
#pragma once

#include <cstdint>

extern "C" {
// `markRow`: the row of the line input being typed (1-25), 0 when none.
void talmiro_page_draw(const std::uint8_t* rgbaPixels, const char* text, int markRow);
void talmiro_page_speak(const char* text);
void talmiro_page_sleep(double ms);
int talmiro_page_take_key(char* key, int keySize, char* code, int codeSize);
void talmiro_page_play_tone(int hz, int ms);
double talmiro_page_tones_left_ms();
void talmiro_page_local_time(int* parts);
// The browser's offset from UTC, in minutes east, at the local time of six ints: year, month,
// day, hour, minute, second.
int talmiro_page_utc_offset_minutes(const int* parts);
void talmiro_page_set_title(const char* title);
// `use`: 0 the lesson's save, 1 the page is leaving, 2 a snapshot (ScoreFileUse).
void talmiro_page_score_file(const char* name, const std::uint8_t* data, int size, int use,
                             int wordReached);
void talmiro_page_notice(const char* line);
void talmiro_page_hotkey_waits(int waits);
void talmiro_page_option_error(const char* line);
void talmiro_page_lesson_started();
// A student has logged in: the login name and section, UTF-8.
void talmiro_page_logged_in(const char* login, const char* section);
void talmiro_page_lesson_ended(int status);
// Waits for the word list the page fetches for the lesson: its size in bytes, or -1 when the
// lesson takes the built-in list, or -2 when the list was refused.
int talmiro_page_word_list();
// The list's name and bytes (`bytes` has room for the size above); for a refused list, the
// line that says why in `name`.
void talmiro_page_word_list_take(char* name, int nameSize, std::uint8_t* bytes, int size);
// The run's results as JSON, handed over before each score file.
void talmiro_page_results(const char* json);
}
