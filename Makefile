# The project's entry points. `make test` and `make run` install what is
# missing, configure and build before they do their work.
BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
BENCH_DIR    ?= build-bench
JOBS         ?= $(shell nproc)
DEMO_APP_DIR ?= demo-app-dir
CMAKE_FLAGS  ?=

.PHONY: all deps configure build build-app test run bench sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

# The benchmark programs are built (not run) with everything else, so that
# they keep compiling as the code changes.
$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVO_BUILD_BENCH=ON $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# What `make run` starts, and nothing else: the application and the stand-in server.
build-app: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tessivo tessivo-local-server

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The application against the stand-in server, in the demo folder demo-app-dir/.
# SERVER_ARGS goes to the server: make run SERVER_ARGS="--tracing-seconds 30 --seed-history"
run: build-app
	@bash scripts/run-demo.sh "$(BUILD_DIR)" "$(DEMO_APP_DIR)" $(SERVER_ARGS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSIVO_BUILD_TESTS=OFF -DTESSIVO_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BENCH_DIR)/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; QT_QPA_PLATFORM=offscreen "$$b" || exit 1; done

sanitize: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSIVO_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(BENCH_DIR)
