#pragma once

// What Qt tells assistive technology, mended on its way to the platform's bridge:
// - Qt's line edit tells every insertion and removal with the real characters, whatever
//   its echo mode, so a screen reader would speak a password as it is typed. The text
//   events of a field that hides what it holds carry the characters the field shows
//   instead (none for a field that shows nothing), as a native password entry's do.
// - A field taking the keyboard tells its caret and selection before Qt tells that it has
//   the focus; a screen reader then follows the caret there silently and passes over the
//   focus. The focus is told first.
// Safe to call again.
void installAccessibleEventMending();
