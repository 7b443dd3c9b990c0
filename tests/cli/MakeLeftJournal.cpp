// make-left-journal: writes beside a target the journal an import into it
// writes before its first change, for the tests that hand journals to real
// pellux-import processes run as different users.
//
//   make-left-journal TARGET [--interrupt]
//
// The journal saves bytes 100 to 4195 of TARGET and its length. With
// --interrupt the target is then written as an import killed half-way
// leaves it: those bytes overwritten and 1000 bytes appended. Without it
// the target is only read: the journal is one planted by whoever may read
// the target.
#include "engine/files/RealFileSystem.h"
#include "engine/journal/Journal.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--interrupt")) {
        std::cerr << "usage: make-left-journal TARGET [--interrupt]\n";
        return 2;
    }
    const bool interrupt = argc == 3;
    try {
        pellux::RealFileSystem files;
        const std::unique_ptr<pellux::FileHandle> target =
            interrupt ? files.OpenUpdate(argv[1]) : files.OpenRead(argv[1]);
        const std::filesystem::path resolved = files.Resolve(argv[1]);
        const pellux::ByteRange saved{100, 4096};
        const pellux::JournalTarget made{resolved, target->Identity(), target->Size(), false, std::nullopt, {}};
        std::vector<std::uint8_t> buffer(1 << 16);
        static_cast<void>(
            pellux::WriteJournal(files, pellux::JournalPathFor(resolved), made, *target, {saved}, buffer, nullptr));
        if (interrupt) {
            target->WriteAt(saved.Offset, std::vector<std::uint8_t>(saved.Size, 0xEE));
            target->WriteAt(made.OldLength, std::vector<std::uint8_t>(1000, 0xAB));
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "make-left-journal: " << error.what() << '\n';
        return 1;
    }
}
