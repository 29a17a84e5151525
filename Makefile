# The two commands a new machine needs:
#   make demo   installs the packages, builds, and decodes a sample photo
#   make test   installs the packages, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
DATA ?= $(BUILD)/demo-data

.PHONY: all deps configure build demo test clean

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/shell/tesmora --data $(DATA) decode examples/qr-web-address.png

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
