// The program's version, kept here only: the update check compares with it,
// the version resources of the program and its modules carry it, and the
// release packages are named after it. Plain macros, so that resource
// scripts read them too; the text spells the three numbers.
#pragma once

#define QV_VERSION_MAJOR 0
#define QV_VERSION_MINOR 9
#define QV_VERSION_PATCH 2
#define QV_VERSION_TEXT "0.9.2"
