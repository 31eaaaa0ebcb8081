// velkar-hc: the help compiler.
#include <iostream>

#include "hc/hc.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return hc::Run(args, std::cout, std::cerr);
}
