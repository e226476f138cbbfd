# Thin wrapper over CMake. `make run ARGS='2 3 +'` builds and starts kalk;
# `make check` builds and runs every test. Each installs the missing Debian
# packages that it needs first: `make run` those of building and running
# only, `make check` those of the tests and the packaging checks too (the
# groups of debian-packages.txt). Plain `make` only builds, and when it
# cannot configure for want of packages it names the command that installs
# them. The build is a developer's: Debian's build flags, warnings as
# errors, and the tests and benchmarks once their packages are there.
BUILD      ?= build
ASAN_BUILD ?= build-asan
I386_BUILD ?= build-i386
ARCH       ?= s390x
CROSS_BUILD ?= build-$(ARCH)
ARGS       ?=
JOBS       ?= $(shell nproc)
CONFIGURE  = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALK_WERROR=ON -DKALK_DPKG_BUILDFLAGS=ON
TESTS_ON   = -DBUILD_TESTING=ON -DKALK_BENCH=ON

.PHONY: all build deps run check check-asan check-i386 check-cross clean

all: build

deps:
	@./scripts/install-deps build

# The generated Makefile, not the cache, shows that configuring finished: a
# configure that failed leaves a cache behind and is simply run again.
$(BUILD)/Makefile:
	@if ./scripts/install-deps --check check >/dev/null 2>&1; then tests=ON; else tests=OFF; fi; \
	cmake -S . -B $(BUILD) $(CONFIGURE) -DBUILD_TESTING=$$tests -DKALK_BENCH=$$tests || { \
		missing=$$(./scripts/install-deps --check build) || \
			echo "kalk: missing Debian packages ($$missing); \`make deps\` installs them" >&2; \
		exit 1; }

# TESTS=ON: a build configured without the tests gets them.
build: $(BUILD)/Makefile
	@if [ '$(TESTS)' = ON ] && grep -qs '^BUILD_TESTING:BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
		cmake -S . -B $(BUILD) $(TESTS_ON); fi
	cmake --build $(BUILD) -j $(JOBS)

# The packages come before the build: prerequisites of one target are made
# in parallel under -j, so the build is started from the recipe instead.
run: deps
	@$(MAKE) --no-print-directory build
	./$(BUILD)/kalk $(ARGS)

check:
	@./scripts/install-deps build check
	@$(MAKE) --no-print-directory build TESTS=ON
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan:
	@./scripts/install-deps build check
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKALK_WERROR=ON -DKALK_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The whole suite on Debian's i386: its compiler and its multiarch Lua,
# with Debian's build flags for i386 (so x87 arithmetic, as i386 has it).
check-i386:
	@./scripts/install-deps build check i386
	./scripts/cross-toolchain i386 $(I386_BUILD)
	DEB_HOST_ARCH=i386 cmake -S . -B $(I386_BUILD) --toolchain $(CURDIR)/$(I386_BUILD)/toolchain.cmake \
		$(CONFIGURE) -DBUILD_TESTING=ON
	cmake --build $(I386_BUILD) -j $(JOBS)
	cd $(I386_BUILD) && ctest --output-on-failure -j $(JOBS)
	@# A pipe of a million numbers outgrows the stack's first reservations.
	test "$$(seq 1 1000000 | ./$(I386_BUILD)/kalk +)" = 5.000005e+11

# The unit and end-to-end tests built for ARCH (s390x, big-endian, or
# arm64) with Debian's cross compiler, run under qemu-user. Emulated runs
# are slower: KALK_TEST_TIME_SCALE stretches the tests' time limits. The
# tests that run kalk out of memory under an address-space limit are left
# out: qemu-user does not apply such a limit (it would bind the emulator
# itself), so kalk there would fill the machine's memory instead.
check-cross:
	@./scripts/install-deps build $(ARCH)
	./scripts/cross-toolchain $(ARCH) $(CROSS_BUILD)
	DEB_HOST_ARCH=$(ARCH) cmake -S . -B $(CROSS_BUILD) --toolchain $(CURDIR)/$(CROSS_BUILD)/toolchain.cmake \
		$(CONFIGURE) -DBUILD_TESTING=ON
	cmake --build $(CROSS_BUILD) -j $(JOBS) --target kalk unit_tests e2e_tests
	cd $(CROSS_BUILD) && KALK_TEST_TIME_SCALE=$${KALK_TEST_TIME_SCALE:-10} \
		ctest --output-on-failure -j $(JOBS) -L '^(unit|e2e)$$' -E '^FaultsOutOfMemory\.'

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(I386_BUILD) build-s390x build-arm64

# Installation. `make install PREFIX=/usr DESTDIR=/tmp/stage` installs the
# binary, the manual page, the shell completions and the example script;
# `make uninstall` with the same PREFIX and DESTDIR removes them again.
# `make deb` builds the Debian package kalk_<version>_<arch>.deb in $(BUILD),
# `make dist` the release tarball.
PREFIX  ?= /usr/local
DESTDIR ?=

.PHONY: install uninstall deb dist

install: build
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

# CMake has no uninstall of its own. The files to remove are those that an
# install with the same prefix would write, found by installing into an
# empty staging directory; the package's own directories go too once empty.
uninstall: build
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	DESTDIR="$$stage" cmake --install $(BUILD) --prefix '$(PREFIX)' >/dev/null && \
	cd "$$stage" && \
	find . ! -type d | while read -r f; do \
		echo "-- Removing: $(DESTDIR)$${f#.}"; rm -f "$(DESTDIR)$${f#.}"; \
	done && \
	find . -depth -type d -path '*/doc/kalk*' | while read -r d; do \
		rmdir "$(DESTDIR)$${d#.}" 2>/dev/null || true; \
	done

deb: build
	./packaging/build-deb $(BUILD) $(BUILD)

# The release tarball kalk-<version>.tar.gz of the last commit, in $(BUILD).
dist:
	@./scripts/install-deps dist
	./scripts/dist $(BUILD)

# Fuzzing with clang 14's libFuzzer, ASan and UBSan. `make fuzz` builds the
# targets of fuzz/ into build-fuzz and runs each for FUZZ_SECONDS seconds;
# a finding stops it with an error.
FUZZ_SECONDS ?= 60

.PHONY: fuzz

fuzz:
	@./scripts/install-deps build fuzz
	$(MAKE) -C fuzz -j $(JOBS) all OUT=$(CURDIR)/build-fuzz
	$(MAKE) -C fuzz run OUT=$(CURDIR)/build-fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)

# Source formatting with clang-format 14 and the rules in .clang-format.
# `make format` rewrites the C++ sources in place; `make format-check` only
# lists the places that differ and fails if there are any (CI runs it).
CLANG_FORMAT ?= clang-format-14
FORMAT_SOURCES = $(shell find text src lineedit tests fuzz bench -name '*.cc' -o -name '*.h' | LC_ALL=C sort)

.PHONY: format format-check

format:
	@./scripts/install-deps format
	$(CLANG_FORMAT) -i $(FORMAT_SOURCES)

format-check:
	@./scripts/install-deps format
	$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_SOURCES)
