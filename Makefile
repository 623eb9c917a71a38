# Set-up and everyday commands; see README.md.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DEB_BUILD ?= build-deb
FUZZ_SECONDS ?= 30
RELEASE_CXX ?= g++
RELEASE_BUILD ?= build-release-$(RELEASE_CXX)

PREFIX ?= /usr/local

.PHONY: all build configure play install uninstall deb test test-packages test-normal test-asan \
  test-release test-boards bench fuzz clean

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_TESTS=AUTO >/dev/null

# The programs alone: they need only a compiler and CMake, and build in
# seconds; the tests and the benchmarks are built by make test and make bench.
build: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs

play: build
	./tools/play.sh $(BUILD)/tolvo

# The programs and their manual pages under $(DESTDIR)$(PREFIX).  A build
# made before is used as it is, so sudo make install leaves it the user's.
install:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@[ -f $(BUILD)/uninstall.cmake ] || $(MAKE) --no-print-directory configure
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/uninstall.cmake

# A Debian package of the programs, tolvo_<version>_<arch>.deb here, from a
# packager's Release build in $(DEB_BUILD) (tools/make-deb.sh).
deb:
	JOBS=$(JOBS) ./tools/make-deb.sh $(DEB_BUILD) .

test: test-normal test-asan

# Names (or, as root, installs) what the tests need before CMake looks.
test-packages:
	@./tools/test-packages.sh

test-normal: test-packages
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_TESTS=ON -DTOLVO_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: test-packages
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVO_SANITIZE=ON -DTOLVO_TESTS=ON \
	  -DTOLVO_WERROR=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Every README recipe for ENiGMA½ and WWIV on the real boards (as root; the
# boards are built once into TOLVO_BOARDS_CACHE, /var/cache/tolvo-boards).
test-boards:
	BUILD=$(BUILD) ./tools/boards/test-boards.sh

# What CI adds: a Release build with RELEASE_CXX (g++, clang++), warnings
# fatal, and the suite in it.
test-release: test-packages
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(RELEASE_CXX) \
	  -DTOLVO_TESTS=ON -DTOLVO_WERROR=ON >/dev/null
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	cd $(RELEASE_BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark, its figures beside the anchors of its run; fails when one
# cannot measure what it measures (a goal missed is reported, not failed).
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@./tools/bench.sh $(BUILD)

# Every fuzz target for FUZZ_SECONDS each; any finding fails (needs clang).
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTOLVO_FUZZ=ON -DTOLVO_WERROR=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) build-release-*
