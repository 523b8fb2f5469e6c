// The floor for a desktop program on this toolkit: one window of 200 small
// boxes, ten buttons and two text displays, nothing else. startup_window
// measures the console against it.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <cstdio>

int main(int argc, char **argv) {
    auto *win = new Fl_Double_Window(40, 40, 980, 640, "Floor");
    static char labels[200][4];
    for (int n = 0; n < 200; ++n) {
        std::snprintf(labels[n], sizeof labels[n], "%03d", n + 1);
        new Fl_Box(FL_BORDER_BOX, 10 + n % 20 * 48, 10 + n / 20 * 44, 44, 40, labels[n]);
    }
    static const char *names[10] = {"On", "Off", "Select", "Reset", "Read", "Port...", "Quit", "A", "B", "C"};
    for (int b = 0; b < 10; ++b) new Fl_Button(10 + b * 96, 470, 90, 30, names[b]);
    for (int t = 0; t < 2; ++t) {
        auto *text = new Fl_Text_Display(10 + t * 320, 560, 300, 40);
        auto *buffer = new Fl_Text_Buffer;
        buffer->text("0052");
        text->buffer(buffer);
    }
    win->end();
    win->show(argc, argv);
    return Fl::run();
}
