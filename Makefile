# Entry points. `make run` and `make test` are the two commands of the README.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= parse_fuzz compile_fuzz ipc_fuzz body_edit_fuzz
JOBS       ?= $(shell nproc)

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all bootstrap build ui run test test-unit test-asan test-ui test-e2e bench bench-ui fuzz clean install uninstall deb

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap ui
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DPLUMEO_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

# The front end, built into ui/dist for both shells to serve.
ui: bootstrap
	cd ui && npm run build

run: build
	$(BUILD)/plumeo

test: test-unit test-ui test-e2e test-asan fuzz

test-ui: ui
	cd ui && npm test

# The page against a real `plumeo serve` in headless Chromium (e2e/README.md).
# The files that failed run once more (e2e/run.mjs): each first failure and
# its rerun's outcome are printed and kept in e2e/out/reruns.txt; a test
# that fails twice fails the run.
test-e2e: build
	cd e2e && npm test

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: bootstrap
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLUMEO_WERROR=ON -DPLUMEO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: bootstrap
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLUMEO_TESTS=OFF -DPLUMEO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/plumeo_bench

# The writing pane's script time per keystroke on a book-sized section (headless Chromium).
bench-ui: build
	node bench/ui/keystroke.mjs
	node bench/ui/graph.mjs

# Every fuzz target for FUZZ_SECONDS, all side by side
# (fuzz/run.sh); only the targets and the core library they link are built,
# with line tables alone for the reports (compiles faster than full -g).
fuzz: bootstrap
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLUMEO_TESTS=OFF -DPLUMEO_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)

# Installing for one writer (PREFIX, default ~/.local) or for a package
# (DESTDIR). The layout is the one the updater switches:
#   lib/plumeo/VERSION/{plumeo,plumeo-window.so,ui/}   lib/plumeo/current -> VERSION
#   bin/plumeo -> ../lib/plumeo/current/plumeo
# plus the desktop entry, the metainfo, the icons and plumeo(1); without
# DESTDIR the desktop database and icon cache of the prefix are refreshed.
# BUILT=1 installs what $(BUILD) and ui/dist already hold, without building.
PREFIX     ?= $(HOME)/.local
VERSION    := $(shell sed -n 's/^project(plumeo VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
APP_ID     := dev.plumeo.Plumeo
INSTALL_ENV = PREFIX="$(PREFIX)" DEST="$(DESTDIR)$(PREFIX)" DESTDIR="$(DESTDIR)" BUILD="$(BUILD)" \
  VERSION="$(VERSION)" APP_ID="$(APP_ID)"

install: $(if $(BUILT),,build)
	$(INSTALL_ENV) packaging/install.sh install

# Removes what install put there, every version the updater added under
# lib/plumeo, and exactly the folders install had to make.
uninstall:
	$(INSTALL_ENV) packaging/install.sh uninstall

# The Debian package plumeo_VERSION_ARCH.deb, in DEB_OUT (default: here).
deb: $(if $(BUILT),,build)
	BUILD="$(BUILD)" VERSION="$(VERSION)" APP_ID="$(APP_ID)" DEB_OUT="$(DEB_OUT)" packaging/deb.sh
