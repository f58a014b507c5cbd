// make-paramsource <file> <start digit>: writes a parameter source file from the plain
// data lines read on standard input (one a line; make them with DataLine's layout).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ParamSourceWriter.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[2]).size() != 1) {
        std::cerr << "usage: make-paramsource <file> <start digit 0-9>  (plain data lines on stdin)\n";
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    const std::filesystem::path path(argv[1]);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << paramsource::BuildFile(path.filename().string(), argv[2][0], lines);
    if (!out.flush()) {
        std::cerr << "make-paramsource: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
