// The argument graph on a real essay: opened from the palette, it draws a box
// per section and its spine and links (a dangling link left out), a click on a
// box opens that section for writing, and running the command again closes it.
// Screenshots of the drawing land in out/ for a person to look at.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const id = (n) => `01HZX3Q8J5V2N7K4M9P6R1T3${String(n).padStart(2, "0")}`;
const MISSING = "01HZX3Q8J5V2N7K4M9P6R1T3ZZ";

// [level, title, flags, body]
const SECTIONS = [
  [1, "论城市应当为步行让路", "", "城市的街道首先属于走路的人。"],
  [2, "引言", "", "每个人一天里总有一段路是走的。"],
  [2, "论点一：步行让街道更安全", "epi=reliable", "车速降下来，伤亡就少。"],
  [3, "数据：限速后事故率下降三成", "st=done", `见 [论点一：步行让街道更安全](vx://${id(3)}?rel=sup)。`],
  [3, "案例：哥本哈根的步行街", "", `它的做法可以照搬到 [先改一条街](vx://${id(17)}?rel=sup)。`],
  [2, "论点二：步行带来商业活力", "", "走路的人会停下来。"],
  [3, "沿街店铺营业额", "", `与 [反例：郊区购物中心](vx://${id(8)}?rel=but) 相反。`],
  [3, "反例：郊区购物中心", "rel=but st=fix", "开车去的商场也很热闹。"],
  [2, "论点三：步行关乎公平", "epi=disputed", "不是人人都有车。"],
  [3, "没有车的人", "", "学生、老人、低收入者。"],
  [3, "老人与儿童", "", `![没有车的人](vx://${id(10)})`],
  [2, "反方意见", "", "有三种常见的反对。"],
  [3, "汽车是城市的经济命脉", "rel=but", "物流离不开车。"],
  [3, "气候不适合步行", "rel=but", "夏天太热，冬天太冷。"],
  [3, "回应：渐进改造而非禁车", "", `回应 [汽车是城市的经济命脉](vx://${id(13)}?rel=but)；另见 [旧稿](vx://${MISSING})。`],
  [2, "实施路径", "", "从小处开始。"],
  [3, "先改一条街", "", "选一条商业街试点。"],
  [3, "停车位换成树和长椅", "", "一个车位可以放两张长椅。"],
  [3, "公众参与", "", ""],
  [2, "结论", "", `回到 [引言](vx://${id(2)})：街道应当为步行让路。`],
  [2, "附：术语说明", "aside", "步行友好度指数的定义。"],
];
const ESSAY = SECTIONS.map(([level, title, flags, body], i) =>
  `${"#".repeat(level)} ${title} <!-- vx:${id(i + 1)}${flags ? ` ${flags}` : ""} -->\n\n${body ? `${body}\n\n` : ""}`).join("");

const boxes = (page) => page.locator(".graph-svg .gbox");
const box = (page, n) => page.locator(`.graph-svg .gbox[data-node-id="${id(n)}"]`);

scenario("the argument graph draws an essay's sections and links, and a click opens a section", { files: { "walk.md": ESSAY }, lang: "zh-CN" }, async ({ page, errors }) => {
  await ui.startPage(page);
  await ui.keys(page, "o");
  await ui.dialog(page, "打开文档").locator(".option", { hasText: "walk.md" }).click();
  await ui.documentOpen(page, "walk.md");
  await ui.command(page, "gr");
  await page.locator(".graph-pane .graph-svg").waitFor();

  // One box per section and one for the document; every section's parent edge;
  // six links drawn, the dangling one left out.
  await ui.until(() => boxes(page).count(), SECTIONS.length + 1, "the boxes");
  const kinds = await page.locator(".graph-svg .gedge").evaluateAll((els) => els.map((e) => [...e.classList].find((c) => c.startsWith("edge-"))));
  const count = (k) => kinds.filter((x) => x === k).length;
  assert.equal(count("edge-spine") + count("edge-spine-but"), SECTIONS.length);
  assert.equal(count("edge-spine-but"), 3);
  assert.deepEqual([count("edge-sup"), count("edge-but"), count("edge-ref"), count("edge-embed")], [2, 2, 1, 1]);
  assert.equal(await page.locator(`.graph-svg .gedge[data-to="${MISSING}"]`).count(), 0);
  assert.deepEqual(await page.locator(".graph-legend span").allInnerTexts(), ["─ 支持", "─ 反驳", "┄ 引用", "┄ 嵌入", "─ 脊柱"]);
  assert.equal(await box(page, 8).getAttribute("class"), "gbox but");
  await ui.screenshot(page, "graph-essay");

  // Hovering a box lights up its own edges only.
  await box(page, 13).hover();
  await page.locator(".graph-svg.hovering").waitFor();
  const hot = await page.locator(".graph-svg .gedge.hot").evaluateAll((els) => els.map((e) => `${e.dataset.from}>${e.dataset.to}`).sort());
  assert.deepEqual(hot, [`${id(12)}>${id(13)}`, `${id(15)}>${id(13)}`]);
  await ui.screenshot(page, "graph-essay-hover");

  await box(page, 5).click();
  await ui.writing(page);
  await ui.until(() => ui.editorText(page), `\n${SECTIONS[4][3]}\n\n`, "the opened section's text");
  await page.locator(`.graph-svg .gbox.focused[data-node-id="${id(5)}"]`).waitFor();

  await ui.command(page, "gr");
  await page.locator(".graph-pane").waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
});
