// The Node.js entry for `import`: the same as node.cjs.
export { startVelmor, velmorScript } from './node.cjs';
