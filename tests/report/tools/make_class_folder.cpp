// Writes the test class's folder (class_folder.h) into the folder given, for the checks that
// run the program itself over it.
#include <filesystem>
#include <iostream>

#include "report/class_folder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_class_folder FOLDER\n";
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    std::filesystem::current_path(argv[1]);
    talmiro::testing::writeClassFolder();
    return 0;
}
