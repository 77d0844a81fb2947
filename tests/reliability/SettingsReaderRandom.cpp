// Where clang's libFuzzer cannot be had: feeds the settings reader's fuzz target inputs from a
// random generator with a fixed seed, of random length up to 8 KiB, built from the bytes that
// matter to the reader more often than from others, for a bounded number of inputs and seconds.
// SettingsReaderRandom [SECONDS]

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char* argv[])
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    LLVMFuzzerInitialize(&argc, &argv);
    constexpr char Meaningful[] = "[]=\"' \t\r\n\xEF\xBB\xBF"
                                  "DATABASESERVERDBFILEUserIDPasswd";
    std::mt19937 random(20240305);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long inputs = 0;
    for (; inputs < 1000000 && std::chrono::steady_clock::now() < deadline; ++inputs) {
        std::vector<std::uint8_t> input(random() % 8192);
        for (std::uint8_t& byte : input)
            byte = random() % 2 ? static_cast<std::uint8_t>(Meaningful[random() % (sizeof Meaningful - 1)])
                                : static_cast<std::uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%ld inputs read without a fault\n", inputs);
    return 0;
}
