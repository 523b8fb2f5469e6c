// terminal_floor: the least a curses program does to show what the console
// shows first in a terminal: 200 node cells (number and glyph, 20 by 10)
// and a Quit button at the bottom. Ends on 'q' (or when its input ends). The floor beside which
// bench_console_terminal measures the console's start.
#include <curses.h>

#include <clocale>
#include <cstdio>

int main() {
    std::setlocale(LC_CTYPE, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    for (int n = 1; n <= 200; ++n) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "%03d\u25cb", n);
        mvaddstr((n - 1) / 20, (n - 1) % 20 * 4, cell);
    }
    mvaddstr(23, 70, "[  Quit  ]");
    refresh();
    for (int c = getch(); c != 'q' && c != ERR; c = getch()) {
    }
    endwin();
    return 0;
}
