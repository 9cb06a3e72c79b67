// The study of `make run`: a short airfoil study driven through `corvane mcp`
// by the official MCP client, call by call, as a language model would drive
// it: read the catalogue and the pre-context, mesh NACA 2412 on a coarse
// C-grid, run simpleFoam at three angles of attack side by side (detached),
// wait for them, review and analyse each, and print the lift and drag table,
// where the plots are, and the workflow file.
//
// usage: node airfoil_study.mjs CORVANE_BINARY WORK_DIR

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, workDir] = process.argv.slice(2);
const AIRFOIL = "2412";
const REYNOLDS = 1e6;
const ANGLES = [0, 4, 8];

const transport = new StdioClientTransport({
  command: binary,
  args: ["--work-dir", workDir, "mcp"],
  env: process.env,
  stderr: "inherit",
});
const client = new Client({ name: "corvane-airfoil-study", version: "1.0.0" });

function say(text) {
  console.log(text);
}

// One tool call, shown as the model would issue it; a tool error ends the study.
async function call(name, args = {}, options = undefined) {
  say(`  -> ${name} ${JSON.stringify(args)}`);
  const result = await client.callTool({ name, arguments: args }, undefined, options);
  if (result.isError) {
    const text = result.content?.map((part) => part.text).join("\n");
    throw new Error(`${name} failed: ${text}`);
  }
  return result.structuredContent;
}

// Waits for the run of one case, calling wait_for_run again while the
// server's wait ends before the run does, and printing its progress.
async function waitFor(skill, caseName) {
  for (;;) {
    const waited = await call("wait_for_run", { agent: "airfoil", skill, case_name: caseName }, {
      onprogress: (update) => say(`     ${caseName}: ${update.message ?? update.progress}`),
      resetTimeoutOnProgress: true,
      timeout: 120000,
    });
    if (waited.wait_for_run.status === "finished") return;
  }
}

function firstParagraph(text) {
  return text.split(/\n\s*\n/).find((part) => part.trim().length > 0)?.trim() ?? "";
}

const started = Date.now();
const seconds = () => ((Date.now() - started) / 1000).toFixed(0);
try {
  say(`Airfoil study through the MCP server (${binary}), working root ${workDir}`);
  await client.connect(transport);
  const { tools } = await client.listTools();
  say(`Connected to ${client.getServerVersion()?.name}; ${tools.length} tools.`);

  say("\n1. What can the agents do?");
  const skills = await call("get_skills");
  for (const row of skills.result.filter((r) => r.agent === "airfoil")) {
    say(`     ${row.agent}:${row.skill} - ${row.description}`);
  }
  const pre = await call("get_pre_context", { agent: "airfoil", skill: "run-cfd-simulation" });
  say(`     pre-context begins: "${firstParagraph(pre.instructions).slice(0, 200)}..."`);
  say(`     (a model would confirm with the user: NACA ${AIRFOIL}, Re ${REYNOLDS}, ` +
      `angles ${ANGLES.join(", ")} deg, coarse mesh, native run)`);

  say(`\n2. Mesh NACA ${AIRFOIL} (coarse C-grid)  [${seconds()} s]`);
  const mesh = await call("set_skill_inputs", {
    agent: "airfoil", skill: "generate-cfd-mesh",
    inputs: { airfoil: AIRFOIL, chord: 1.0, reynolds: REYNOLDS, mesh_density: "coarse" },
    case_name: `naca${AIRFOIL}_coarse`,
  });
  await call("run", { agent: "airfoil", skill: "generate-cfd-mesh" });
  await waitFor("generate-cfd-mesh", mesh.case_name);
  const meshReview = await call("review_run", { agent: "airfoil", skill: "generate-cfd-mesh" });
  say(`     mesh: ${JSON.stringify(meshReview.review_run.mesh ?? meshReview.review_run)}`);
  if (meshReview.review_run.status !== "pass") throw new Error("the mesh failed its review");
  const meshPictures = await call("analyze", { agent: "airfoil", skill: "generate-cfd-mesh" });

  say(`\n3. simpleFoam at ${ANGLES.join(", ")} degrees, detached side by side  [${seconds()} s]`);
  const cases = [];
  for (const aoa of ANGLES) {
    const set = await call("set_skill_inputs", {
      agent: "airfoil", skill: "run-cfd-simulation",
      inputs: { aoa_deg: aoa, reynolds: REYNOLDS, mach: 0.1 },
      case_name: `naca${AIRFOIL}_aoa${aoa}`,
    });
    say(`     ${set.case_name}: chord ${set.inputs.chord} m inherited from the mesh case`);
    const ran = await call("run", { agent: "airfoil", skill: "run-cfd-simulation" });
    say(`     ${set.case_name}: ${ran.run.status}`);
    cases.push({ aoa, name: set.case_name });
  }

  say(`\n4. Wait, review and analyse  [${seconds()} s]`);
  const rows = [];
  for (const c of cases) {
    await waitFor("run-cfd-simulation", c.name);
    const review = await call("review_run", {
      agent: "airfoil", skill: "run-cfd-simulation", case_name: c.name,
    });
    say(`     ${c.name}: run ${review.review_run.status}`);
    await call("analyze", { agent: "airfoil", skill: "run-cfd-simulation", case_name: c.name });
    const analysis = await call("review_analyze", {
      agent: "airfoil", skill: "run-cfd-simulation", case_name: c.name,
    });
    rows.push({ ...c, result: analysis.review_analyze });
  }
  const post = await call("get_post_context", { agent: "airfoil", skill: "run-cfd-simulation" });

  say(`\nNACA ${AIRFOIL}, Re ${REYNOLDS.toExponential(0)}, coarse mesh  [${seconds()} s in all]`);
  say(" aoa [deg]        Cl        Cd        Cm     L/D   converged");
  for (const { aoa, result } of rows) {
    const c = result.coefficients;
    const ld = c.Cl.mean / c.Cd.mean;
    say(`${String(aoa).padStart(10)}${c.Cl.mean.toFixed(4).padStart(10)}` +
        `${c.Cd.mean.toFixed(5).padStart(10)}${c.Cm.mean.toFixed(4).padStart(10)}` +
        `${ld.toFixed(1).padStart(8)}   ${result.converged ? "yes" : "no"}`);
  }
  say("\nPlots (PNG and SVG pictures; a browser opens both):");
  for (const picture of meshPictures.review_analyze?.pictures ?? []) say(`  ${picture}`);
  for (const { result } of rows) for (const plot of result.plots ?? []) say(`  ${plot}`);
  say("\nResults files:");
  for (const { result } of rows) say(`  ${result.results_file}`);
  say(`\nWorkflow audit trail: ${workDir}/agent_workflow.json`);
  say(`How to read these (post-context): "${firstParagraph(post.postcontext).slice(0, 240)}..."`);
  await client.close();
} catch (error) {
  console.error(`study failed: ${error.message}`);
  await client.close().catch(() => {});
  process.exit(1);
}
