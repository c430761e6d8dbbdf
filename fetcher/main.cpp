/*
 * Hands the command line to MainProgram, whose result becomes the process's exit status.
 */
#include "main_program.h"

int main(int argc, char* argv[])
{
    return vl::MainProgram(argc, argv);
}
