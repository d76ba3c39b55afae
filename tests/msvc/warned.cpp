// A source with one warning that /W4 reports (C4100, an unused parameter).
int Warned(int unused) { return 0; }
