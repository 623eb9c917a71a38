# Set-up and everyday commands; see README.md.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30

PREFIX ?= /usr/local

.PHONY: all build play install uninstall test test-packages test-normal test-asan test-boards bench fuzz clean

all: build

# The programs need only a compiler and CMake; the tests come along when
# GoogleTest is there.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_TESTS=AUTO >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

play: build
	./tools/play.sh $(BUILD)/tolvo

# The programs and their manual pages under $(DESTDIR)$(PREFIX).  A build
# made before is used as it is, so sudo make install leaves it the user's.
install:
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_TESTS=AUTO >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@[ -f $(BUILD)/uninstall.cmake ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_TESTS=AUTO >/dev/null
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/uninstall.cmake

test: test-normal test-asan

# Names (or, as root, installs) what the tests need before CMake looks.
test-packages:
	@./tools/test-packages.sh

test-normal: test-packages
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: test-packages
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVO_SANITIZE=ON -DTOLVO_TESTS=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Every README recipe for ENiGMA½ and WWIV on the real boards (as root; the
# boards are built once into TOLVO_BOARDS_CACHE, /var/cache/tolvo-boards).
test-boards:
	BUILD=$(BUILD) ./tools/boards/test-boards.sh

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b" || true; done

# Every fuzz target for FUZZ_SECONDS each; any finding fails (needs clang).
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTOLVO_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
