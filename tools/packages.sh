# Debian packages each command needs (sourced by ./run and ./test).
BUILD_PACKAGES=(cmake make g++ pkg-config
                libsndfile1-dev                                       # FLAC, Ogg, Opus, MP3, AIFF and more
                qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins  # the editor (Qt 6 Widgets, SVG art)
                fonts-liberation                                      # the label font, Arial's metrics
                help2man                                              # the man pages, from --help
                libsdl2-dev libasound2-dev                            # playback and recording, auxiliary volumes
                libebur128-dev libfftw3-dev)                          # loudness (EBU R128), the spectrogram's FFT
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev
               ninja-build   # ./test builds its trees with Ninja
               sox libsox-fmt-all sndfile-programs
               ffmpeg flac  # peers for the formats read through libsndfile, and bench/compare
               xvfb xauth imagemagick xclip xdotool  # the editor under a real X server, screenshots
               locales-all   # a decimal-comma locale for the locale-independence tests
               # the install test (dist/test-install): validators of the menu entry, the
               # AppStream file and the MIME package, the shared MIME database, gio (what a
               # file manager sees), man, and the Debian package (dpkg-shlibdeps, file)
               desktop-file-utils appstream shared-mime-info libxml2-utils libglib2.0-bin
               man-db dpkg-dev file)
# clang++ with libFuzzer and the sanitizer runtimes, and llvm-symbolizer for readable
# reports (fuzz/run, and ./test which runs it).
FUZZ_PACKAGES=(clang libclang-rt-dev llvm)
