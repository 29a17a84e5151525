# The two commands a new machine needs:
#   make demo   installs the packages, builds the program (not the tests), and decodes a sample photo
#   make test   installs the packages, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
DATA ?= $(BUILD)/demo-data
# More options for CMake's configure (CI: -DTESMORA_WARNINGS_AS_ERRORS=ON).
CMAKE_OPTIONS ?=

.PHONY: all deps configure build program demo test clang-check format format-check clean

all: build

deps:
	bash scripts/install-deps

# Optimized, with lines and functions as debug information (enough for backtraces): the build
# takes a good part less time than with full debug information (TESMORA_DEBUG_INFO).
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMORA_DEBUG_INFO=lines $(CMAKE_OPTIONS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program and the libraries it links, without the tests and benchmarks.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tesmora

demo: program
	$(BUILD)/shell/tesmora --data $(DATA) decode examples/qr-web-address.png

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The sources of the built build compiled again by clang, syntax only: the fuzz targets are built
# with clang (README), and what GCC builds must stay buildable with it.
clang-check:
	python3 scripts/clang-check $(BUILD)

# Every C++ source in the one style of .clang-format.
SOURCES = $(shell find . -path ./$(BUILD) -prune -o -path ./.git -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
format:
	clang-format -i $(SOURCES)

format-check:
	@clang-format --dry-run -Werror $(SOURCES) && echo "format-check: every source is formatted"

clean:
	rm -rf $(BUILD)
