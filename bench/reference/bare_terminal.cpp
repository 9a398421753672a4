// The reference for the terminal display's start and memory: a bare ncurses program that takes
// the terminal, shows one line and waits for a key.
#include <curses.h>

int main() {
    initscr();
    raw();
    noecho();
    mvaddstr(16, 2, "PLEASE PRESS <T> TO START ...");
    refresh();
    getch();
    endwin();
    return 0;
}
