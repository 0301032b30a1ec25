#pragma once

// How a screen reader reads a one-line text field. Qt gives a reader the field's text attributes
// as one empty run at each character, and Orca, which builds the line it reads from those runs,
// then reads the line one character short ("beach 2.jp" for "beach 2.jpg"). Installed once, every
// line field of the program, Qt's file panels' included, gives its text as one run.

namespace vandrel {

void readLineFieldsWhole();

}  // namespace vandrel
