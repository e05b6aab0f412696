// The dispatcher's tests' program: each test starts from the state a program
// starts with.
#include "fresh_state.h"

int main(int argc, char** argv) {
    return FreshMain(argc, argv, FreshProcess);
}
