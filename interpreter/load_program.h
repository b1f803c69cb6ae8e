#pragma once
// A main file's way from text to a program that can run, one stage after
// another: the parser gives the tree, the prepare pass the nodes' facts, the
// frame layout each definition's slots and the compiler the forms. Every
// stage lets waiting threads take their turns; once the run is stopped the
// program gets the stopped report and never runs.

#include <cstdio>
#include <string>

#include "interpreter/program.h"

// Loads source as a main file named fileName into a new context. Reports
// are printed as they are made (to OutputHook, else messageFile, else
// standard output). A tree the parse left unfinished (a stopped run, nesting
// cut off) is neither prepared nor compiled; one with a parse report is
// prepared and laid out but not compiled.
Program LoadProgram(const std::string& source, const std::string& fileName, const std::string& baseFolder,
                    std::FILE* messageFile = nullptr);
