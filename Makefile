# Thin wrapper over CMake. `make run ARGS='2 3 +'` builds and starts kalk;
# `make check` builds and runs every test. Both install missing Debian
# packages first. Plain `make` only builds, and when it cannot configure for
# want of packages it names the command that installs them.
BUILD      ?= build
ASAN_BUILD ?= build-asan
ARGS       ?=
JOBS       ?= $(shell nproc)

.PHONY: all build deps run check check-asan clean

all: build

deps:
	@./scripts/install-deps

# The generated Makefile, not the cache, shows that configuring finished: a
# configure that failed leaves a cache behind and is simply run again.
$(BUILD)/Makefile:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALK_WERROR=ON || { \
		missing=$$(./scripts/install-deps --check) || \
			echo "kalk: missing Debian packages ($$missing); \`make deps\` installs them" >&2; \
		exit 1; }

build: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# The packages come before the build: prerequisites of one target are made
# in parallel under -j, so the build is started from the recipe instead.
run: deps
	@$(MAKE) --no-print-directory build
	./$(BUILD)/kalk $(ARGS)

check: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKALK_WERROR=ON -DKALK_SANITIZE=ON -DKALK_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# Installation. `make install PREFIX=/usr DESTDIR=/tmp/stage` installs the
# binary, the manual page, the shell completions and the example script;
# `make uninstall` with the same PREFIX and DESTDIR removes them again.
# `make deb` builds the Debian package kalk_<version>_<arch>.deb in $(BUILD).
PREFIX  ?= /usr/local
DESTDIR ?=

.PHONY: install uninstall deb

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

# Fuzzing with clang 14's libFuzzer, ASan and UBSan. `make fuzz` builds the
# targets of fuzz/ into build-fuzz and runs each for FUZZ_SECONDS seconds;
# a finding stops it with an error.
FUZZ_SECONDS ?= 60

.PHONY: fuzz

fuzz: deps
	$(MAKE) -C fuzz -j $(JOBS) all OUT=$(CURDIR)/build-fuzz
	$(MAKE) -C fuzz run OUT=$(CURDIR)/build-fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)

# Source formatting with clang-format 14 and the rules in .clang-format.
# `make format` rewrites the C++ sources in place; `make format-check` only
# lists the places that differ and fails if there are any (CI runs it).
CLANG_FORMAT ?= clang-format-14
FORMAT_SOURCES = $(shell find text src lineedit tests fuzz bench -name '*.cc' -o -name '*.h' | LC_ALL=C sort)

.PHONY: format format-check

format: deps
	$(CLANG_FORMAT) -i $(FORMAT_SOURCES)

format-check: deps
	$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_SOURCES)
