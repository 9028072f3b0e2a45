#include "app/command_tree.hpp"

int main(int argc, char** argv) {
    return quenda::Execute(argc, argv);
}
