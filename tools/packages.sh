# Debian packages each command needs (sourced by ./run and ./test).
BUILD_PACKAGES=(cmake make g++ pkg-config)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev
               sox libsox-fmt-all sndfile-programs
               locales-all)  # a decimal-comma locale for the locale-independence tests
# clang++ with libFuzzer and the sanitizer runtimes, and llvm-symbolizer for readable
# reports (fuzz/run, and ./test which runs it).
FUZZ_PACKAGES=(clang libclang-rt-dev llvm)
