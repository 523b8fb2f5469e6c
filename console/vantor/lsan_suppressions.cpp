// Checked builds only: leaks the leak checker must not count against the
// console. The desktop's font cache (the toolkit's font descriptors and the
// font library's match results behind them) lives until the process ends
// by design.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    return "leak:Fl_Font_Descriptor\n"
           "leak:libfontconfig.so\n";
}
