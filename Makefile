# make run: set up, build and start Velm.   make test: set up, build and run every test, headless.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test bench build setup configure clean

run: SETUP_FLAGS := --run
run: build
	./$(BUILD)/velm

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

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
