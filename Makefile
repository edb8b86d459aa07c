# The two commands of the README:
#   make run   builds a Release tree and starts the program
#   make test  builds a test tree (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test;
#              its layers are shared libraries, so the test programs do not each carry a copy
# Both install missing Debian packages first (scripts/install-deps.sh).
JOBS ?= $(shell nproc)
RELEASE_DIR ?= build/release
TEST_DIR ?= build/test
FUZZ_DIR ?= build/fuzz
TSAN_DIR ?= build/tsan
OPTIMISED_DIR ?= build/relwithdebinfo
# The programs whose workers hand lists, pictures and counts to the user-interface thread or
# share work among themselves: the views, the list and scroll bar controls they fill, import,
# search, patterns, the web server and the shell; and the program itself started on a display
# (the program tests build the ThreadSanitizer tovix and read its exit code).
TSAN_TESTS ?= views_ThumbnailGridTest views_SidePanelTest views_LibraryFilterTest views_SmallStripTest \
  ui_CVisibleCellsWorkerTest ui_UListViewTest ui_ScrollBarTest ui_UButtonTest catalogue_CatalogFilterValuesTest \
  imaging_AdjustTest search_SearchResultViewTest \
  import_ImportJobTest import_PooledImportTest search_PatternSearchTest search_VisualSortTest \
  patterns_PatternClassifierTest webserver_BrowserTest webserver_HostileClientTest webserver_HttpServerViewTest \
  app_AppShellTest platform_KernelSyncTest app_StartupProgramTest app_SearchProgramTest app_PatternProgramTest \
  app_WebServerProgramTest app_RoadsProgramTest app_KeywordsProgramTest app_TimelineProgramTest \
  app_ExportProgramTest

.PHONY: deps run build test test-optimised bench fuzz tsan clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVIX_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	$(RELEASE_DIR)/tovix

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVIX_SANITIZE=ON -DTOVIX_BENCH=ON -DTOVIX_SHARED_LIBS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)

# Every test again in an optimised build (RelWithDebInfo, no sanitizer), now and then beside
# `make test` and not in CI: a race between threads that the sanitizers' slower code hides shows
# at full speed. Some programs only, each REPEAT times (a failure stops the run):
#   make test-optimised OPTIMISED_TESTS="views_LibraryFilterTest" REPEAT=50
OPTIMISED_TESTS ?=
REPEAT ?= 1
test-optimised: deps
	cmake -S . -B $(OPTIMISED_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIX_TESTS=ON -DTOVIX_BENCH=OFF
	@if [ -z "$(OPTIMISED_TESTS)" ]; then \
	  cmake --build $(OPTIMISED_DIR) -j $(JOBS) && bash scripts/run-tests.sh $(OPTIMISED_DIR) $(JOBS); \
	else \
	  cmake --build $(OPTIMISED_DIR) -j $(JOBS) --target $(OPTIMISED_TESTS) || exit 1; \
	  for t in $(OPTIMISED_TESTS); do for i in $$(seq $(REPEAT)); do \
	    echo "== $$t, run $$i of $(REPEAT)"; \
	    QT_QPA_PLATFORM=offscreen $(OPTIMISED_DIR)/tests/$$t || exit 1; \
	  done; done; \
	fi

bench: build
	cmake -S . -B $(RELEASE_DIR) -DTOVIX_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	bash scripts/run-benchmarks.sh $(RELEASE_DIR)

# Longer libFuzzer runs (clang), one target after the other: make fuzz FUZZ_SECONDS=300
# (or only some: make fuzz FUZZ_TARGETS="Camdecode Xmp")
FUZZ_SECONDS ?= 120
FUZZ_TARGETS ?=
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIX_FUZZ=ON -DTOVIX_TESTS=ON -DTOVIX_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# ThreadSanitizer over the threaded tests (a report makes the program exit with 66); every
# program runs, and the failed ones are named at the end:
#   make tsan   or, for other programs, make tsan TSAN_TESTS="views_SidePanelTest"
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVIX_TSAN=ON -DTOVIX_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	@failed=""; for t in $(TSAN_TESTS); do \
	  echo "== $$t"; \
	  QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp" $(TSAN_DIR)/tests/$$t || failed="$$failed $$t"; \
	done; \
	if [ -n "$$failed" ]; then echo "ThreadSanitizer failed:$$failed"; exit 1; fi

clean:
	rm -rf build
