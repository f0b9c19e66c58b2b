/*
    A download's fraction as a whole percentage, halves rounded up: 0.42 reads "42%".
*/
pragma Singleton
import QtQml

QtObject {
    function text(fraction: real): string {
        return Math.floor(fraction * 100 + 0.5) + "%"
    }
}
