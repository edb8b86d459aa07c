# The two commands of the README:
#   make run   builds a Release tree and starts the program
#   make test  builds a test tree (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test
# Both install missing Debian packages first (scripts/install-deps.sh).
JOBS ?= $(shell nproc)
RELEASE_DIR ?= build/release
TEST_DIR ?= build/test
FUZZ_DIR ?= build/fuzz

.PHONY: deps run build test bench fuzz clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVIX_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	$(RELEASE_DIR)/tovix

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVIX_SANITIZE=ON -DTOVIX_BENCH=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)

bench: build
	cmake -S . -B $(RELEASE_DIR) -DTOVIX_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	bash scripts/run-benchmarks.sh $(RELEASE_DIR)

# Longer libFuzzer runs (clang): make fuzz FUZZ_SECONDS=300
FUZZ_SECONDS ?= 120
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIX_FUZZ=ON -DTOVIX_TESTS=ON -DTOVIX_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target all
	bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build
