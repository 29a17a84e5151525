// The peer of parser_bench's per-kind figures: the ZXing Java result parser reading the same
// texts. Reads the texts written by `parser_bench --texts FILE` (kind name, then the texts, each
// ended by a NUL) and prints the texts per second of each kind, after a warm-up that lets the
// JIT compile the parser.
import com.google.zxing.BarcodeFormat;
import com.google.zxing.Result;
import com.google.zxing.client.result.ParsedResult;
import com.google.zxing.client.result.ResultParser;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

public final class ResultParserPeer {
    private static volatile Object sink;

    private static double textsPerSecond(List<String> texts, double seconds) {
        long n = 0;
        final long end = System.nanoTime() + (long) (seconds * 1e9);
        final long start = System.nanoTime();
        int i = 0;
        while (true) {
            for (int k = 0; k < 256; ++k) {
                ParsedResult r = ResultParser.parseResult(new Result(texts.get(i), null, null, BarcodeFormat.QR_CODE));
                sink = r;
                if (++i == texts.size()) i = 0;
            }
            n += 256;
            final long now = System.nanoTime();
            if (now >= end) return n / ((now - start) / 1e9);
        }
    }

    public static void main(String[] args) throws Exception {
        final String all = new String(Files.readAllBytes(Paths.get(args[0])), StandardCharsets.UTF_8);
        final Map<String, List<String>> kinds = new LinkedHashMap<>();
        List<String> mix = new ArrayList<>();
        for (String block : all.split("\u0001")) {
            if (block.isEmpty()) continue;
            final String[] parts = block.split("\u0000", -1);
            final List<String> texts = new ArrayList<>();
            for (int k = 1; k < parts.length - 1; ++k) texts.add(parts[k]);
            kinds.put(parts[0], texts);
            mix.addAll(texts);
        }
        kinds.put("mix", mix);
        for (List<String> texts : kinds.values()) textsPerSecond(texts, 1.0);  // warm-up
        for (Map.Entry<String, List<String>> kind : kinds.entrySet())
            System.out.printf("%s %.0f%n", kind.getKey(), textsPerSecond(kind.getValue(), 1.0));
    }
}
