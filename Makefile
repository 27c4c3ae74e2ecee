# make run: set up, build and start Velm.   make test: set up, build and run every test, headless.
# make package: the Debian package build/velm_<version>_amd64.deb.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test bench package build setup configure clean

run: SETUP_FLAGS := --run
run: build
	./$(BUILD)/velm

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

package: build
	cmake --build $(BUILD) --target package

bench: build
	./$(BUILD)/bench/velm_bench

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: setup
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

setup:
	@./tools/setup.sh $(SETUP_FLAGS)

clean:
	rm -rf $(BUILD)
