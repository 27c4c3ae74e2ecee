# make run: set up, build and start Velm.   make test: set up, build and run every test, headless.
# make package: the Debian package build/velm_<version>_amd64.deb.
# make test-package: that package installed into this system, run and removed again (root; CI runs it).
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test test-package test-portable bench package build setup configure clean fuzz sanitize windows test-windows

# Only the program: the tests, benchmarks and fuzz replayers are built by the targets that run them.
run: SETUP_FLAGS := --run
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target velm
	./$(BUILD)/velm

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

package: build
	cmake --build $(BUILD) --target package

# The package test installs into the running system: it runs only here, never as a part of make test.
test-package: build
	cd $(BUILD) && VELM_PACKAGE_TEST=1 ctest --output-on-failure -L package

bench: build
	./$(BUILD)/bench/velm_bench

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# ccache, where it is installed, makes a second tree of the same sources build in moments.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

configure: setup
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

setup:
	@./tools/setup.sh $(SETUP_FLAGS)

clean:
	rm -rf $(BUILD)

# make fuzz: every fuzz target of fuzz/ for FUZZ_TIME seconds (default a minute) each, one after another,
# with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own. New
# inputs gather in $(FUZZ_BUILD)/corpus, an input that breaks an invariant lands in $(FUZZ_BUILD)/found:
# keep it in fuzz/corpus/<target>, where make test replays it.
FUZZ_BUILD := build-fuzz
FUZZ_TIME := 60
FUZZ_TARGETS := codepage splitter settings data catalog definitions search vtodo syncstate caldavxml
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

fuzz:
	@./tools/setup.sh --fuzz
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_FUZZ=ON -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/found/$$t; \
	    echo "== fuzz_$$t for $(FUZZ_TIME) s"; \
	    ASAN_OPTIONS=detect_leaks=0 ./$(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_TIME) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_BUILD)/found/$$t/ $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t 2>&1 \
	        | grep -E '^(stat::number_of_executed_units|stat::new_units_added|==|SUMMARY|invariant|Test unit written)' \
	        || true; \
	    [ -z "$$(ls $(FUZZ_BUILD)/found/$$t)" ] || { echo "fuzz_$$t found a fault: $(FUZZ_BUILD)/found/$$t"; exit 1; }; \
	done

# make test-portable: every program and test built again with the vectorised byte scans turned off
# (VELM_VECTOR=OFF), as a processor without SSE2 builds them, in a build of its own, and every test run there.
PORTABLE_BUILD := build-portable

test-portable: setup
	@[ -f $(PORTABLE_BUILD)/CMakeCache.txt ] || cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVELM_VECTOR=OFF $(LAUNCHER)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	cd $(PORTABLE_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -LE package

# make sanitize: every test under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own.
# The one leak that the system's D-Bus library leaves at exit is suppressed (tools/lsan.supp). The package
# test is left out: it installs and runs a package of the program, which make test checks as built.
SAN_BUILD := build-asan
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

sanitize: setup
	@[ -f $(SAN_BUILD)/CMakeCache.txt ] || cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)"
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -LE package

# make windows: the Windows program, cross-built with MinGW-w64 against a static Qt 6.4.2 that
# tools/windows-qt.sh builds once from Debian's qt6-base source into a cache folder (/var/cache/velm-windows-qt
# as root) and reuses afterwards: $(WIN_BUILD)/velm.exe, stripped, one file with no DLL, and
# $(WIN_BUILD)/velm-<version>-windows-x86_64.zip with a read-me, and the installer
# $(WIN_BUILD)/velm-<version>-x64.msi. make test-windows: every unit test .exe and the fuzz replayers under
# Wine, offscreen, in a Japanese locale, the resources of velm.exe and the installer's tables, the installer
# installed, run, upgraded and removed under Wine, then the desktop test driving velm.exe under Wine on Xvfb
# with openbox. Neither is a part of make test.
WIN_BUILD := build-windows

windows:
	@./tools/setup.sh --windows
	./tools/windows-build.sh $(WIN_BUILD)

# The desktop test is the Linux one (tests/tst_desktop.cpp), built here and pointed at velm.exe under Wine.
test-windows: windows configure
	cmake --build $(BUILD) -j $(JOBS) --target tst_desktop
	./tools/windows-test.sh $(WIN_BUILD) $(BUILD)
